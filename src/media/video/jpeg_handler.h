// Motion JPEG: every payload is a whole JFIF image and a key frame.
#pragma once

#include "media/video/video_handler.h"

namespace tolvik {

class JpegPacketHandler final : public VideoMediaSessionPacketHandler {
 public:
  explicit JpegPacketHandler(MediaBuffer& output);

  FrameType GetFrameType() const override { return FrameType::kI; }
  FrameType CodingTypeToFrameType(int /*coding_type*/) const override { return FrameType::kI; }

 private:
  size_t ProcessPayload(ByteView image, uint64_t timestamp) override;
  void ParseJpegSize(ByteView image);
};

}  // namespace tolvik
