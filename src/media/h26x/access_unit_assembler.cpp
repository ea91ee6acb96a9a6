#include "media/h26x/access_unit_assembler.h"

#include <algorithm>
#include <utility>

#include "media/h26x/annex_b.h"

namespace tolvik {
namespace {

constexpr size_t kStartCodeSize = 4;
constexpr size_t kMaximumSize = QS::VideoFrame::kMaximumSize;

void ExchangeStamps(QS::IMediaFrame& a, QS::IMediaFrame& b) {
  const uint64_t timestamp = a.GetTimestamp();
  const uint64_t tag = a.GetTag();
  a.SetTimestamp(b.GetTimestamp());
  a.SetTag(b.GetTag());
  b.SetTimestamp(timestamp);
  b.SetTag(tag);
}

// A payload ends a handful of pictures at the most, and these are more than any camera sends. Each
// that is out at once is kept in the pool afterwards.
constexpr size_t kMostWholeFrames = 8;

}  // namespace

AccessUnitAssembler::AccessUnitAssembler(MediaBuffer& output, MediaBuffer* user_data,
                                         CodecType type, BufferEstimate estimate,
                                         size_t nal_header_size)
    : VideoMediaSessionPacketHandler(output, user_data, type, estimate),
      nal_header_size_(nal_header_size) {
  whole_.reserve(kMostWholeFrames);
}

// Most payloads hold no start code, and cost no more than the search for one. Nothing is written to
// the output buffer until the payload has been taken apart, so its units are read where they lie.
size_t AccessUnitAssembler::ProcessPayload(ByteView payload, uint64_t timestamp) {
  if (HoldsStartCode(payload)) {
    ProcessUnits(payload, timestamp);
  } else if (payload_cut() == 0) {
    ProcessUnit(payload, timestamp);
  } else {  // a unit that its buffer could not hold, which no frame assembled from units can
    NoteOversizePicture(
        {.size = kStartCodeSize + payload.size() + payload_cut(), .limit = kMaximumSize});
  }
  return ProduceNextFrame();
}

// A piece of no more than a header is what is left of a unit's header in front of a start code, as
// where the fragment headers of a byte stream name its first unit. Of a payload that its buffer
// could not hold, the last unit is cut and is left out, unless the payload ends with the start code
// in front of it.
void AccessUnitAssembler::ProcessUnits(ByteView payload, uint64_t timestamp) {
  const bool last_is_cut = payload_cut() != 0 && !EndsWithStartCode(payload);
  in_byte_stream_ = true;
  NalUnitSplitter splitter(payload);
  for (ByteView unit = splitter.Next(); !unit.empty();) {
    const ByteView next = splitter.Next();
    if (next.empty() && last_is_cut) break;
    if (unit.size() > nal_header_size_) ProcessUnit(unit, timestamp);
    unit = next;
  }
  in_byte_stream_ = false;
  if (payload_cut() != 0) {
    NoteOversizePicture({.size = payload.size() + payload_cut(),
                         .limit = std::max(output().maximum_size(), kMaximumSize)});
  }
}

void AccessUnitAssembler::AddSliceNal(const Slice& slice, uint64_t timestamp) {
  if (!slice.starts_picture) {
    if (current_) current_->AppendNal(slice.unit, timestamp);
    return;
  }
  if (slice.type == FrameType::kI) NoteKeyFrame();
  EmitFrame(std::exchange(current_, StartFrame(slice, timestamp)));
  if (slice.type == FrameType::kB) reorder_mode_ = true;
}

bool AccessUnitAssembler::HasNewRtpTimestamp() const {
  return current_ && rtp_timestamp() && current_rtp_timestamp_ &&
         *rtp_timestamp() != *current_rtp_timestamp_;
}

void AccessUnitAssembler::NoteKeyFrame() {
  if (ready()) return;
  pool_.Recycle(std::move(held_));
  pool_.Recycle(std::move(current_));
  for (FramePtr& frame : whole_) pool_.Recycle(std::move(frame));
  whole_.clear();
  MarkReady();
}

FramePtr AccessUnitAssembler::StartFrame(const Slice& slice, uint64_t timestamp) {
  FramePtr frame = pool_.Take(slice.type);
  frame->Clear();
  // A camera that frames its pictures with start codes sends them as its encoder wrote them, and
  // only the buffer that they leave from limits them. Assembled from units, a frame keeps to the
  // size that hosts have always taken.
  if (in_byte_stream_) frame->SetMaximumSize(std::max(output().maximum_size(), kMaximumSize));
  if (slice.type == FrameType::kI) StartKeyFrame(*frame);
  waiting_.MoveTo(*frame);
  frame->AppendNal(slice.unit, timestamp);
  frame->SetTag(pending_tag());
  current_rtp_timestamp_ = rtp_timestamp();
  return frame;
}

// Pictures always leave in decoding order. It is only their time stamps that change places.
void AccessUnitAssembler::EmitFrame(FramePtr whole) {
  if (whole && reorder_mode_) {
    if (held_ && whole->GetTimestamp() < held_->GetTimestamp()) ExchangeStamps(*whole, *held_);
    std::swap(whole, held_);
  }
  if (!whole) return;
  if (whole_.size() == kMostWholeFrames) return pool_.Recycle(std::move(whole));
  whole_.push_back(std::move(whole));
}

// A frame of which nothing fitted is passed over, so that those behind it go out now.
size_t AccessUnitAssembler::ProduceNextFrame() {
  while (!whole_.empty()) {
    FramePtr frame = std::move(whole_.front());
    whole_.erase(whole_.begin());
    if (frame->GetSizeLeftOut() != 0) {
      NoteOversizePicture({.size = frame->bytes().size() + frame->GetSizeLeftOut(),
                           .limit = frame->GetMaximumSize()});
    }
    SetFrameType(frame->GetFrameType());
    StampFrame(frame->GetTimestamp(), frame->GetTag());
    const size_t size = CopyToBuffer(frame->bytes());
    pool_.Recycle(std::move(frame));
    if (size != 0) return size;
  }
  return 0;
}

size_t AccessUnitAssembler::CopyToBuffer(ByteView bytes) {
  const std::span<uint8_t> room = output().GetBuffer(bytes.size());
  std::copy_n(bytes.begin(), room.size(), room.begin());
  return room.size();
}

}  // namespace tolvik
