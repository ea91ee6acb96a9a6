/*
 * Copies a unit into storage of its own, which is given up when it cannot grow.
 */
#include "media/buffers/raw_frame_cache.h"

#include <algorithm>

namespace tolvik {

bool RawFrameCache::Store(ByteView bytes) {
  // Cleared first, so that a failure leaves no stale size behind.
  size_ = 0;
  if (!storage_.Grow(bytes.size())) storage_.Release();
  if (!storage_.data()) return false;
  std::copy(bytes.begin(), bytes.end(), storage_.data());
  size_ = bytes.size();
  return true;
}

}  // namespace tolvik
