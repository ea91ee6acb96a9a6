// MPEG-4 Visual (ISO/IEC 14496-2): every payload is a chunk that begins with a start code.
#pragma once

#include <string_view>

#include "media/buffers/raw_frame_cache.h"
#include "media/video/video_handler.h"

namespace tolvik {

// Keeps the stream's configuration (its sequence, object and layer headers) and puts it in front
// of I-VOPs, so that each can be decoded on its own. It is ready at the first I-VOP that goes out
// behind its configuration.
class Mpeg4PacketHandler final : public VideoMediaSessionPacketHandler {
 public:
  explicit Mpeg4PacketHandler(MediaBuffer& output, MediaBuffer* user_data = nullptr);

  // Takes the "config" value of the session description (RFC 6416 section 7.1).
  void SetConfigFromHex(std::string_view text);

  // `coding_type` is the byte after a VOP's start code.
  FrameType CodingTypeToFrameType(int coding_type) const override;

 private:
  size_t ProcessPayload(ByteView payload, uint64_t timestamp) override;

  // For what a payload with a picture can begin with: configuration headers, a group of VOPs or
  // a VOP. They return the bytes to deliver, as does Deliver.
  size_t OnHeaders(ByteView payload);
  size_t OnGroup(ByteView payload);
  size_t OnVop(ByteView payload, ByteView vop);
  size_t Deliver(size_t size, FrameType type);

  FrameType VopType(ByteView vop) const;
  void StoreConfig(ByteView headers) { config_.Store(headers); }
  void ParseVolSize(ByteView frame);

  RawFrameCache config_;
};

}  // namespace tolvik
