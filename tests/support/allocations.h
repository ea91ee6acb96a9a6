// Watches the heap calls of the code under test. Link test_allocations.
#pragma once

#include <cstddef>

namespace tolvik::test {

size_t AllocationsSoFar();

// While one lives, no buffer can grow.
class OutOfMemory {
 public:
  OutOfMemory();
  OutOfMemory(const OutOfMemory&) = delete;
  ~OutOfMemory();
};

}  // namespace tolvik::test
