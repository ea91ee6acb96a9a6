// Joins the slices of H.264 or H.265 pictures into access units in Annex B form.
#pragma once

#include <cstdint>
#include <optional>

#include "media/buffers/frame_pool.h"
#include "media/h26x/waiting_units.h"
#include "media/video/video_handler.h"

namespace tolvik {

// A picture is known to be whole only when the next one begins, so that is when it is produced.
// From the first B picture on it waits for one more, which lets its time stamp be put in order.
class AccessUnitAssembler : public VideoMediaSessionPacketHandler {
 protected:
  struct Slice {
    ByteView unit;
    FrameType type = FrameType::kNone;  // matters only where a picture starts
    bool starts_picture = false;
  };

  using VideoMediaSessionPacketHandler::VideoMediaSessionPacketHandler;

  // Returns the size of the earlier picture that is now in the output buffer, or 0.
  size_t AddSliceNal(const Slice& slice, uint64_t timestamp);

  // Whether the payload came with another RTP time stamp than the picture under way.
  bool HasNewRtpTimestamp() const;

  // Makes the handler ready. Pictures from before the first key frame are dropped: they refer to
  // others that were never seen.
  void NoteKeyFrame();

  // The unit goes into the next picture, behind the parameter sets of a key frame.
  void KeepForNextPicture(ByteView unit) { waiting_.Add(unit); }

  // Puts what an I picture needs to be decoded on its own into its still empty frame.
  virtual void StartKeyFrame(QS::IMediaFrame& frame) = 0;

 private:
  FramePtr StartFrame(const Slice& slice, uint64_t timestamp);
  size_t EmitFrame(FramePtr whole);
  size_t CopyToBuffer(ByteView bytes);

  FramePool pool_;
  WaitingUnits waiting_;
  FramePtr current_;  // under construction
  FramePtr held_;     // whole, and waiting to be compared with the next
  std::optional<uint32_t> current_rtp_timestamp_;
  bool reorder_mode_ = false;
};

}  // namespace tolvik
