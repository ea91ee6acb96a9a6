#include "media/buffers/byte_block.h"

#include <cstdlib>

namespace tolvik {

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
  data_ = std::move(other.data_);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

// realloc can extend a block where it lies, or remap its pages, where new[] would have to copy.
// NOLINTBEGIN(cppcoreguidelines-no-malloc)
bool ByteBlock::Grow(size_t capacity) {
  if (capacity <= capacity_) return true;
  uint8_t* const old = data_.release();
  auto* const grown = static_cast<uint8_t*>(std::realloc(old, capacity));
  if (!grown) {
    data_.reset(old);
    return false;
  }
  data_.reset(grown);
  capacity_ = capacity;
  return true;
}

void ByteBlock::Free::operator()(uint8_t* bytes) const { std::free(bytes); }
// NOLINTEND(cppcoreguidelines-no-malloc)

}  // namespace tolvik
