// Joins the slices of H.264 or H.265 pictures into access units in Annex B form.
#pragma once

#include <cstdint>
#include <optional>

#include "media/buffers/frame_pool.h"
#include "media/buffers/raw_frame_cache.h"
#include "media/h26x/annex_b.h"
#include "media/h26x/parameter_set_store.h"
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
//
// A payload may end any number of pictures. Its units are taken up to the end of the first, which
// Process hands back; ProduceNextFrame goes on from there to the end of the next. So however many
// pictures a payload holds, the handler holds no more than three of them at a time.
//
// Every frame may hold what the output buffer may hold, however its units came. What goes in front
// of a key picture's slices is bounded far below that, and goes no more often than the camera's
// bytes make up for it, so that a camera cannot make its key frames large with parameter sets,
// however small its slices are.
class AccessUnitAssembler : public VideoMediaSessionPacketHandler {
 public:
  static constexpr size_t kMostParameterSets = ParameterSetStore::kMostBytes;

  size_t ProduceNextFrame() final { return TakeUnits(); }
  bool HasUntakenUnits() const final { return !units_.rest().empty(); }

 protected:
  struct Slice {
    ByteView unit;
    FrameType type = FrameType::kNone;  // matters only where a picture starts
    bool starts_picture = false;
  };

  AccessUnitAssembler(MediaBuffer& output, MediaBuffer* user_data, CodecType type,
                      BufferEstimate estimate, size_t nal_header_size);

  // One NAL unit without start code, never empty. It lies in the output buffer or in storage of
  // the handler's, and goes when the next unit is taken.
  virtual void ProcessUnit(ByteView unit, uint64_t timestamp) = 0;

  // A slice that begins a picture makes the earlier one whole.
  void AddSliceNal(const Slice& slice, uint64_t timestamp);

  // Whether the payload came with another RTP time stamp than the picture under way.
  bool HasNewRtpTimestamp() const;

  // Where the handler keeps the stream's parameter sets.
  ParameterSetStore& parameter_sets() { return parameter_sets_; }

  // The unit goes into the next picture, behind the parameter sets of a key frame.
  void KeepForNextPicture(ByteView unit) { waiting_.Add(unit); }

  // Puts the parameter sets that go in front of an I picture into its still empty frame.
  virtual void StartKeyFrame(QS::IMediaFrame& frame) = 0;

 private:
  struct Picture {
    FramePtr frame;
    // Whether a slice of it fitted its frame. Without one, the frame would hold no more than the
    // units that went in front of the slices, and it goes nowhere.
    bool has_slice = false;
    size_t parameter_sets_left_out = 0;  // of what the frame counts as left out
  };

  size_t ProcessPayload(ByteView payload, uint64_t timestamp) final;
  size_t TakeUnits();
  void KeepRestOfPayload();

  Picture StartPicture(const Slice& slice, uint64_t timestamp);
  void StartStream();
  void Recycle(Picture& picture) { pool_.Recycle(std::move(picture.frame)); }
  void EmitPicture(Picture whole);
  size_t Deliver();
  size_t CopyToBuffer(ByteView bytes);

  const size_t nal_header_size_;
  ParameterSetStore parameter_sets_;
  FramePool pool_;
  WaitingUnits waiting_;
  Picture current_;  // under construction
  Picture held_;     // whole, and waiting to be compared with the next
  Picture whole_;    // made whole by the unit just taken, and handed back before the next is taken
  std::optional<uint32_t> current_rtp_timestamp_;
  bool reorder_mode_ = false;

  // The units of a payload with start codes that are still to be taken.
  NalUnitSplitter units_{{}};
  uint64_t units_timestamp_ = 0;
  // Where they are kept once a frame is to be written over the payload, the buffer's first bytes.
  RawFrameCache rest_of_payload_;
  bool units_kept_ = false;
};

}  // namespace tolvik
