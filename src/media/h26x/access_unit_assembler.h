// Joins the slices of H.264 or H.265 pictures into access units in Annex B form.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/buffers/frame_pool.h"
#include "media/h26x/waiting_units.h"
#include "media/video/video_handler.h"

namespace tolvik {

// A picture is known to be whole only when the next one begins, so that is when it is produced.
// From the first B picture on it waits for one more, which lets its time stamp be put in order.
//
// A payload is one NAL unit, except from cameras that send start codes where a unit belongs: in
// front of units, between them, or inside a unit after its header. No NAL unit holds a start code,
// so wherever one stands a unit ends, and each unit takes the way that it would have taken alone.
// Pictures thus leave in decoding order whatever mix of framings a camera uses, and a picture of
// several slices leaves whole, whether its slices came together or each behind its own start code.
// A payload may end several pictures: Process hands back the first, ProduceNextFrame the others.
class AccessUnitAssembler : public VideoMediaSessionPacketHandler {
 public:
  size_t ProduceNextFrame() final;

 protected:
  struct Slice {
    ByteView unit;
    FrameType type = FrameType::kNone;  // matters only where a picture starts
    bool starts_picture = false;
  };

  AccessUnitAssembler(MediaBuffer& output, MediaBuffer* user_data, CodecType type,
                      BufferEstimate estimate, size_t nal_header_size);

  // One NAL unit without start code. `unit` lies in the output buffer, and is never empty.
  virtual void ProcessUnit(ByteView unit, uint64_t timestamp) = 0;

  // A slice that begins a picture makes the earlier one whole.
  void AddSliceNal(const Slice& slice, uint64_t timestamp);

  // Whether the payload came with another RTP time stamp than the picture under way.
  bool HasNewRtpTimestamp() const;
  // Whether the unit being processed came with others in a payload with start codes.
  bool in_byte_stream() const { return in_byte_stream_; }

  // Makes the handler ready. Pictures from before the first key frame are dropped: they refer to
  // others that were never seen.
  void NoteKeyFrame();

  // The unit goes into the next picture, behind the parameter sets of a key frame.
  void KeepForNextPicture(ByteView unit) { waiting_.Add(unit); }

  // Puts what an I picture needs to be decoded on its own into its still empty frame.
  virtual void StartKeyFrame(QS::IMediaFrame& frame) = 0;

 private:
  size_t ProcessPayload(ByteView payload, uint64_t timestamp) final;
  void ProcessUnits(ByteView payload, uint64_t timestamp);

  FramePtr StartFrame(const Slice& slice, uint64_t timestamp);
  void EmitFrame(FramePtr whole);
  size_t CopyToBuffer(ByteView bytes);

  const size_t nal_header_size_;
  FramePool pool_;
  WaitingUnits waiting_;
  FramePtr current_;             // under construction
  FramePtr held_;                // whole, and waiting to be compared with the next
  std::vector<FramePtr> whole_;  // to be handed back, the oldest first
  std::optional<uint32_t> current_rtp_timestamp_;
  bool reorder_mode_ = false;
  bool in_byte_stream_ = false;  // while the units of a payload with start codes are taken
};

}  // namespace tolvik
