#include "http/tunnel/byte_accumulator.h"

#include <algorithm>

namespace tolvik::mem {
namespace {

constexpr size_t kGrowthStep = 4096;

}  // namespace

ByteAccumulator::ByteAccumulator(size_t initial_capacity, size_t max_capacity)
    : max_capacity_(max_capacity) {
  bytes_.reserve(initial_capacity);
}

bool ByteAccumulator::Append(ByteView chunk) {
  if (chunk.size() > capacity() - bytes_.size()) {
    const size_t grown = capacity() + (chunk.size() + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
    if (grown > max_capacity_) {
      bytes_ = std::vector<uint8_t>();
      return false;
    }
    bytes_.reserve(grown);
  }
  bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
  return true;
}

void ByteAccumulator::Consume(size_t count) {
  bytes_.erase(bytes_.begin(), bytes_.begin() + std::min(count, bytes_.size()));
}

}  // namespace tolvik::mem
