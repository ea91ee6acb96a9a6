// Received bytes that wait for the rest of their packet or answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/bytes.h"

namespace tolvik::mem {

class ByteAccumulator {
 public:
  ByteAccumulator(size_t initial_capacity, size_t max_capacity);

  // False when there is no room within the maximum: the chunk is then lost, with all that was held.
  bool Append(ByteView chunk);
  // Removes up to `count` bytes from the front.
  void Consume(size_t count);
  // Frees nothing, so a view that is being read stays valid.
  void Clear() { bytes_.clear(); }

  ByteView bytes() const { return bytes_; }
  size_t capacity() const { return bytes_.capacity(); }

 private:
  const size_t max_capacity_;
  std::vector<uint8_t> bytes_;
};

}  // namespace tolvik::mem
