#include "media/buffers/video_frame.h"

#include <algorithm>
#include <cstring>

namespace tolvik {
namespace QS {

bool VideoFrame::AppendNal(ByteView nal, uint64_t timestamp) {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};

  timestamp_ = timestamp;
  const size_t needed = size_ + sizeof kStartCode + nal.size();
  if (needed > maximum_size_) {
    size_left_out_ += sizeof kStartCode + nal.size();
    return false;
  }
  if (!nal.data() || !MakeRoom(needed)) {
    storage_.Release();
    size_ = 0;
    return false;
  }
  uint8_t* const end = storage_.data() + size_;
  std::memcpy(end, kStartCode, sizeof kStartCode);
  std::memcpy(end + sizeof kStartCode, nal.data(), nal.size());
  size_ = needed;
  return true;
}

// The slack spares a running stream an allocation for every picture that is a little larger than
// all before it. Until it is used it is only address space.
bool VideoFrame::MakeRoom(size_t needed) {
  return needed <= storage_.capacity() ||
         storage_.Grow(std::min(needed + needed / 2, maximum_size_));
}

}  // namespace QS

FramePtr MakeVideoFrame(FrameType type) { return std::make_unique<QS::VideoFrame>(type); }

}  // namespace tolvik
