#include "media/video/video_handler.h"

#include <algorithm>

#include "util/numbers.h"

namespace tolvik {

size_t VideoMediaSessionPacketHandler::Process(size_t size, uint64_t timestamp) {
  rtp_timestamp_.reset();
  payload_cut_ = 0;
  return ProcessAny(size, timestamp);
}

size_t VideoMediaSessionPacketHandler::Process(size_t size, uint64_t timestamp,
                                               uint32_t rtp_timestamp, size_t cut) {
  rtp_timestamp_ = rtp_timestamp;
  payload_cut_ = cut;
  return ProcessAny(size, timestamp);
}

// A payload that its buffer could not hold goes on cut, which is noted where the codec's handler
// has not noted it otherwise.
size_t VideoMediaSessionPacketHandler::ProcessAny(size_t size, uint64_t timestamp) {
  user_data_ready_ = false;
  const ByteView payload = Payload(size);
  const size_t produced = payload.empty() ? 0 : ProcessPayload(payload, timestamp);
  if (payload_cut_ != 0) {
    NoteOversizePicture({.size = size + payload_cut_, .limit = output().maximum_size()});
  }
  return produced;
}

void VideoMediaSessionPacketHandler::Reset() {
  frame_type_ = FrameType::kNone;
  ready_ = false;
  width_ = height_ = frame_rate_ = kUnknown;
}

size_t VideoMediaSessionPacketHandler::EstimateBufferSize(uint32_t width, uint32_t height) const {
  const uint32_t pixels = width * height;
  return std::max(static_cast<size_t>(pixels * estimate_.bytes_per_pixel), estimate_.minimum);
}

void VideoMediaSessionPacketHandler::StampFrame(uint64_t timestamp, uint64_t tag) {
  timestamp_ = timestamp;
  frame_tag_ = tag;
}

void VideoMediaSessionPacketHandler::SetPictureSize(uint32_t width, uint32_t height) {
  UpdateFormat(width_, SaturateToInt(width));
  UpdateFormat(height_, SaturateToInt(height));
}

// Only a damaged or made-up parameter set gives a side of 0, and no picture has that size.
void VideoMediaSessionPacketHandler::TakeParameterSetSize(uint32_t width, uint32_t height) {
  if (width != 0 && height != 0) SetPictureSize(width, height);
}

void VideoMediaSessionPacketHandler::SetFrameRate(uint32_t frame_rate) {
  UpdateFormat(frame_rate_, SaturateToInt(frame_rate));
}

void VideoMediaSessionPacketHandler::StoreUserData(ByteView unit) {
  if (!user_data_) return;
  const std::span<uint8_t> room = user_data_->GetBuffer(unit.size());
  std::copy_n(unit.begin(), room.size(), room.begin());
  user_data_ready_ = !room.empty();
  user_data_size_ = room.size();
}

}  // namespace tolvik
