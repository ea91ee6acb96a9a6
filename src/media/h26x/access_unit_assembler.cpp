#include "media/h26x/access_unit_assembler.h"

#include <algorithm>
#include <utility>

#include "media/h26x/annex_b.h"

namespace tolvik {
namespace {

void ExchangeStamps(QS::IMediaFrame& a, QS::IMediaFrame& b) {
  const uint64_t timestamp = a.GetTimestamp();
  const uint64_t tag = a.GetTag();
  a.SetTimestamp(b.GetTimestamp());
  a.SetTag(b.GetTag());
  b.SetTimestamp(timestamp);
  b.SetTag(tag);
}

}  // namespace

// Most payloads hold no start code, and cost no more than the search for one.
size_t AccessUnitAssembler::ProcessPayload(ByteView payload, uint64_t timestamp) {
  return HoldsStartCode(payload) ? ProcessUnits(payload, timestamp)
                                 : ProcessUnit(payload, timestamp);
}

// Producing a picture writes over the output buffer, and with it over the units still to come, so
// they are taken apart from a copy. A piece of no more than a header is what is left of a unit's
// header in front of a start code, as where the fragment headers of a byte stream name its first
// unit. When a second picture ends among the units, only it goes out.
size_t AccessUnitAssembler::ProcessUnits(ByteView payload, uint64_t timestamp) {
  if (!units_.Store(payload)) return 0;
  in_byte_stream_ = true;
  size_t produced = 0;
  NalUnitSplitter splitter(units_.bytes());
  for (ByteView unit = splitter.Next(); !unit.empty(); unit = splitter.Next()) {
    if (unit.size() <= nal_header_size_) continue;
    if (const size_t size = ProcessUnit(unit, timestamp); size != 0) produced = size;
  }
  in_byte_stream_ = false;
  return produced;
}

size_t AccessUnitAssembler::AddSliceNal(const Slice& slice, uint64_t timestamp) {
  if (!slice.starts_picture) {
    if (current_) current_->AppendNal(slice.unit, timestamp);
    return 0;
  }
  if (slice.type == FrameType::kI) NoteKeyFrame();
  // The slice goes into its frame first, because the earlier picture takes its place in the buffer.
  FramePtr whole = std::exchange(current_, StartFrame(slice, timestamp));
  const size_t produced = EmitFrame(std::move(whole));
  if (slice.type == FrameType::kB) reorder_mode_ = true;
  return produced;
}

bool AccessUnitAssembler::HasNewRtpTimestamp() const {
  return current_ && rtp_timestamp() && current_rtp_timestamp_ &&
         *rtp_timestamp() != *current_rtp_timestamp_;
}

void AccessUnitAssembler::NoteKeyFrame() {
  if (ready()) return;
  pool_.Recycle(std::move(held_));
  pool_.Recycle(std::move(current_));
  MarkReady();
}

FramePtr AccessUnitAssembler::StartFrame(const Slice& slice, uint64_t timestamp) {
  FramePtr frame = pool_.Take(slice.type);
  frame->Clear();
  // A camera that frames its pictures with start codes sends them as its encoder wrote them, and
  // only the buffer that they leave from limits them. Assembled from units, a frame keeps to the
  // size that hosts have always taken.
  if (in_byte_stream_) {
    frame->SetMaximumSize(std::max(output().maximum_size(), QS::VideoFrame::kMaximumSize));
  }
  if (slice.type == FrameType::kI) StartKeyFrame(*frame);
  waiting_.MoveTo(*frame);
  frame->AppendNal(slice.unit, timestamp);
  frame->SetTag(pending_tag());
  current_rtp_timestamp_ = rtp_timestamp();
  return frame;
}

// Pictures always leave in decoding order. It is only their time stamps that change places.
size_t AccessUnitAssembler::EmitFrame(FramePtr whole) {
  if (whole && reorder_mode_) {
    if (held_ && whole->GetTimestamp() < held_->GetTimestamp()) ExchangeStamps(*whole, *held_);
    std::swap(whole, held_);
  }
  if (!whole) return 0;
  if (whole->GetSizeLeftOut() != 0) {
    NoteOversizePicture({.size = whole->bytes().size() + whole->GetSizeLeftOut(),
                         .limit = whole->GetMaximumSize()});
  }
  SetFrameType(whole->GetFrameType());
  StampFrame(whole->GetTimestamp(), whole->GetTag());
  const size_t size = CopyToBuffer(whole->bytes());
  pool_.Recycle(std::move(whole));
  return size;
}

size_t AccessUnitAssembler::CopyToBuffer(ByteView bytes) {
  const std::span<uint8_t> room = output().GetBuffer(bytes.size());
  std::copy_n(bytes.begin(), room.size(), room.begin());
  return room.size();
}

}  // namespace tolvik
