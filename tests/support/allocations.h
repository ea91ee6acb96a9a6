// Watches the heap calls of the code under test. Link test_allocations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik::test {

size_t AllocationsSoFar();
// The bytes of the blocks that realloc gave and free has not taken back: those of the media
// buffers, frames and caches.
int64_t BlockBytesInUse();

// While one lives, no buffer can grow.
class OutOfMemory {
 public:
  OutOfMemory();
  OutOfMemory(const OutOfMemory&) = delete;
  ~OutOfMemory();
};

}  // namespace tolvik::test
