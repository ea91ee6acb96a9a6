#include "support/allocations.h"

#include <malloc.h>

namespace tolvik::test {
namespace {

size_t allocations = 0;
bool out_of_memory = false;

}  // namespace

size_t AllocationsSoFar() { return allocations; }

size_t HeapInUse() {
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

OutOfMemory::OutOfMemory() { out_of_memory = true; }
OutOfMemory::~OutOfMemory() { out_of_memory = false; }

extern "C" {

void* __real_realloc(void* block, size_t size);
void* __real__Znwm(size_t size);

void* __wrap_realloc(void* block, size_t size) {
  ++allocations;
  return out_of_memory ? nullptr : __real_realloc(block, size);
}

void* __wrap__Znwm(size_t size) {
  ++allocations;
  return __real__Znwm(size);
}
}

}  // namespace tolvik::test
