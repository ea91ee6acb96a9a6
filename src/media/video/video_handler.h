// What the handlers of all video codecs have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "media/packet_handler.h"
#include "util/bytes.h"

namespace tolvik {

class VideoMediaSessionPacketHandler : public MediaSessionPacketHandler {
 public:
  static constexpr int kUnknown = -1;

  size_t Process(size_t size, uint64_t timestamp) final;
  // The same for a payload that came with this RTP time stamp. All slices of a picture share
  // one (RFC 6184 section 5.1, RFC 7798 section 4.1), so a new one begins a new picture, also
  // when the first slice of that picture was lost. `cut` bytes of the payload did not fit its
  // buffer.
  size_t Process(size_t size, uint64_t timestamp, uint32_t rtp_timestamp, size_t cut = 0);
  // After Process, the next frame that the same payload made whole, in the buffer as Process puts
  // it; 0 when there is none.
  virtual size_t ProduceNextFrame() { return 0; }
  // Whether ProduceNextFrame has units of the payload left to take. They last until the next
  // Process, which gives them up.
  virtual bool HasUntakenUnits() const { return false; }
  // Parameter sets and frames under construction stay.
  void Reset() final;

  // The buffer size to ask for before pictures of that size arrive.
  size_t EstimateBufferSize(uint32_t width, uint32_t height) const;
  // From the codec's own number for a kind of picture.
  virtual FrameType CodingTypeToFrameType(int coding_type) const = 0;

  // Of the frame last produced, which need not be the one that the last payload belongs to.
  virtual FrameType GetFrameType() const { return frame_type_; }
  uint64_t GetTimestamp() const { return timestamp_; }
  uint64_t GetFrameTag() const { return frame_tag_; }
  struct OversizePicture {
    size_t size;   // of all its units, with start codes
    size_t limit;  // what its frame could hold
  };
  // The first picture since the last call that was larger than its frame could hold, also when
  // nothing of it fitted and so no frame was produced.
  std::optional<OversizePicture> TakeOversizePicture() {
    return std::exchange(oversize_picture_, {});
  }
  // The bytes, with start codes, of the first set of parameter sets since the last call that was
  // too large to go whole in front of a key picture.
  std::optional<size_t> TakeLeftOutParameterSets() {
    return std::exchange(left_out_parameter_sets_, {});
  }

  // Every picture that begins from now on takes this tag with it.
  void SetFrameTag(uint64_t tag) { pending_tag_ = tag; }

  // Whether a key frame has come. What is produced before that cannot be decoded.
  bool ready() const { return ready_; }
  // Whether the last payload was user data, and is now at the start of the user-data buffer.
  bool user_data_ready() const { return user_data_ready_; }
  // How many bytes of it there are. They need not be all of the payload, which may have had a
  // start code, or other units.
  size_t user_data_size() const { return user_data_size_; }

  // Each is kUnknown until the stream has told it.
  int width() const { return width_; }
  int height() const { return height_; }
  int frame_rate() const { return frame_rate_; }

 protected:
  struct BufferEstimate {
    double bytes_per_pixel;
    size_t minimum;
  };

  VideoMediaSessionPacketHandler(MediaBuffer& output, MediaBuffer* user_data, CodecType type,
                                 BufferEstimate estimate)
      : MediaSessionPacketHandler(output, type), user_data_(user_data), estimate_(estimate) {}

  // `payload` is never empty. It lies in the output buffer, so it goes when that is written to.
  virtual size_t ProcessPayload(ByteView payload, uint64_t timestamp) = 0;

  uint64_t pending_tag() const { return pending_tag_; }
  // Of the payload being processed; empty when the caller did not know it.
  std::optional<uint32_t> rtp_timestamp() const { return rtp_timestamp_; }
  // The bytes of the payload being processed that did not fit its buffer.
  size_t payload_cut() const { return payload_cut_; }
  void MarkReady() { ready_ = true; }
  void SetFrameType(FrameType type) { frame_type_ = type; }
  void StampFrame(uint64_t timestamp, uint64_t tag);
  void NoteOversizePicture(const OversizePicture& picture) {
    if (!oversize_picture_) oversize_picture_ = picture;
  }
  void NoteLeftOutParameterSets(size_t size) {
    if (!left_out_parameter_sets_) left_out_parameter_sets_ = size;
  }
  void SetPictureSize(uint32_t width, uint32_t height);
  // The same, but a size with a side of 0 leaves the size as it was.
  void TakeParameterSetSize(uint32_t width, uint32_t height);
  void SetFrameRate(uint32_t frame_rate);
  void StoreUserData(ByteView unit);

 private:
  size_t ProcessAny(size_t size, uint64_t timestamp);

  MediaBuffer* user_data_;  // may be null
  BufferEstimate estimate_;
  std::optional<uint32_t> rtp_timestamp_;
  size_t payload_cut_ = 0;

  FrameType frame_type_ = FrameType::kNone;
  uint64_t timestamp_ = 0;
  uint64_t frame_tag_ = 0;
  std::optional<OversizePicture> oversize_picture_;
  std::optional<size_t> left_out_parameter_sets_;
  uint64_t pending_tag_ = 0;
  bool ready_ = false;
  bool user_data_ready_ = false;
  size_t user_data_size_ = 0;
  int width_ = kUnknown;
  int height_ = kUnknown;
  int frame_rate_ = kUnknown;
};

}  // namespace tolvik
