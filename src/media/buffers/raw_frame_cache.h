// A copy of one unit, such as a parameter set, that has to outlast the buffer it arrived in.
#pragma once

#include <cstddef>

#include "media/buffers/byte_block.h"
#include "util/bytes.h"

namespace tolvik {

class RawFrameCache {
 public:
  ByteView bytes() const { return {storage_.data(), size_}; }
  bool empty() const { return size_ == 0; }

  // Replaces the contents, in the same storage if they fit. False leaves the cache empty.
  bool Store(ByteView bytes);

 private:
  ByteBlock storage_;
  size_t size_ = 0;
};

}  // namespace tolvik
