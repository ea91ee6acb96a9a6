/*
 * The linker routes realloc, free and operator new to the wrappers below, which count allocations
 * and keep a balance of usable bytes. While out_of_memory is set, the realloc wrapper fails before
 * it reaches the heap.
 */
#include "support/allocations.h"

#include <malloc.h>

namespace tolvik::test {
namespace {

size_t allocations = 0;
bool out_of_memory = false;
int64_t block_bytes = 0;

int64_t UsableSize(void* block) {
  return block ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
}

}  // namespace

size_t AllocationsSoFar() { return allocations; }

int64_t BlockBytesInUse() { return block_bytes; }

OutOfMemory::OutOfMemory() { out_of_memory = true; }
OutOfMemory::~OutOfMemory() { out_of_memory = false; }

extern "C" {

void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
void* __real__Znwm(size_t size);

void* __wrap_realloc(void* block, size_t size) {
  ++allocations;
  if (out_of_memory) return nullptr;
  // Measured first, since the old block may be gone after the call. Growth from 24 usable bytes to
  // 40 adds 16.
  const int64_t before = UsableSize(block);
  void* const grown = __real_realloc(block, size);
  if (grown) block_bytes += UsableSize(grown) - before;
  return grown;
}

void __wrap_free(void* block) {
  block_bytes -= UsableSize(block);
  __real_free(block);
}

// This is operator new. It still allocates while out_of_memory is set.
void* __wrap__Znwm(size_t size) {
  ++allocations;
  return __real__Znwm(size);
}
}

}  // namespace tolvik::test
