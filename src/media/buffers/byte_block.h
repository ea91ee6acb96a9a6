// The storage behind media buffers and frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace tolvik {

// Unlike a vector it never writes to the bytes that it allocates, so room that no frame has used
// costs address space but no memory, and it reports a lack of memory instead of throwing.
class ByteBlock {
 public:
  ByteBlock() = default;
  ByteBlock(ByteBlock&& other) noexcept { *this = std::move(other); }
  ByteBlock& operator=(ByteBlock&& other) noexcept;

  uint8_t* data() const { return data_.get(); }
  size_t capacity() const { return capacity_; }

  // Makes the capacity at least `capacity` and keeps the contents. False changes nothing.
  bool Grow(size_t capacity);
  void Release() { *this = ByteBlock(); }

 private:
  struct Free {
    void operator()(uint8_t* bytes) const;
  };

  std::unique_ptr<uint8_t, Free> data_;
  size_t capacity_ = 0;
};

}  // namespace tolvik
