// Watches the heap calls of the code under test. Link test_allocations.
#pragma once

#include <cstddef>

namespace tolvik::test {

size_t AllocationsSoFar();
// The bytes of all the heap's blocks that are not free.
size_t HeapInUse();

// While one lives, no buffer can grow.
class OutOfMemory {
 public:
  OutOfMemory();
  OutOfMemory(const OutOfMemory&) = delete;
  ~OutOfMemory();
};

}  // namespace tolvik::test
