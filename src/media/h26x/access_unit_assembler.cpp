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

// No NAL unit begins with 00 00 01, not even after its header (emulation prevention, H.264 7.4.1
// and H.265 7.4.2.1), so these tests cannot mistake a sound one.
size_t AccessUnitAssembler::ProcessPayload(ByteView payload, uint64_t timestamp) {
  // Whole access units, units that each have a start code, and fragmented units of type 0 whose
  // content makes up for the missing header with the end of a start code.
  if (BeginsWithStartCode(payload)) return ProcessAccessUnit(payload, timestamp);
  // A unit's header, and then a byte stream: some cameras send a picture with its parameter sets as
  // one fragmented unit whose fragment headers all name the SPS.
  if (payload.size() > nal_header_size_ && BeginsWithStartCode(payload.subspan(nal_header_size_))) {
    return ProcessUnits(payload.subspan(nal_header_size_), timestamp);
  }
  return ProcessUnit(payload, timestamp);
}

// The access unit goes out as it came, up to the end of its last unit, and classed by its first
// slice. A key frame that brings no parameter set of its own gets those that came before.
size_t AccessUnitAssembler::ProcessAccessUnit(ByteView payload, uint64_t timestamp) {
  std::optional<Picture> picture;
  bool has_parameter_sets = false;
  size_t end = 0;
  NalUnitSplitter units(payload);
  for (ByteView unit = units.Next(); !unit.empty(); unit = units.Next()) {
    end = static_cast<size_t>(unit.data() + unit.size() - payload.data());
    if (IsParameterSet(unit)) {
      StoreParameterSet(unit);
      has_parameter_sets = true;
    } else if (!picture) {
      picture = ReadFirstSlice(unit);
    }
  }
  if (!picture || picture->type == FrameType::kNone) return 0;
  if (picture->key) NoteKeyFrame();
  const bool prepend = picture->type == FrameType::kI && !has_parameter_sets;
  if (prepend) {
    parameter_sets_.Clear();
    StartKeyFrame(parameter_sets_);
  }
  const size_t prefix = prepend ? parameter_sets_.GetSize() : 0;
  const size_t size = FitIntoFrame(payload.first(end), prefix);
  SetFrameType(picture->type);
  StampFrame(timestamp, pending_tag());
  if (size == 0 || prefix == 0) return size;
  // When the buffer cannot grow to take them, the access unit goes without.
  const size_t total = Prepend(parameter_sets_.bytes(), size);
  return total == 0 ? size : total;
}

// The host takes no frame larger than an assembled one may be, so an access unit that would pass it
// goes without its last units, as an assembled one goes without the units that do not fit.
size_t AccessUnitAssembler::FitIntoFrame(ByteView access_unit, size_t prefix) {
  const size_t limit =
      QS::VideoFrame::kMaximumSize - std::min(prefix, QS::VideoFrame::kMaximumSize);
  if (prefix + access_unit.size() <= QS::VideoFrame::kMaximumSize) return access_unit.size();
  NoteOversizePicture(prefix + access_unit.size());
  size_t end = 0;
  NalUnitSplitter units(access_unit);
  for (ByteView unit = units.Next(); !unit.empty(); unit = units.Next()) {
    const size_t unit_end = static_cast<size_t>(unit.data() + unit.size() - access_unit.data());
    if (unit_end > limit) break;
    end = unit_end;
  }
  return end;
}

// Producing a picture writes over the output buffer, and with it over the units still to come, so
// they are taken apart from a copy. When a second picture ends among them, only it goes out.
size_t AccessUnitAssembler::ProcessUnits(ByteView units, uint64_t timestamp) {
  if (!units_.Store(units)) return 0;
  size_t produced = 0;
  NalUnitSplitter splitter(units_.bytes());
  for (ByteView unit = splitter.Next(); !unit.empty(); unit = splitter.Next()) {
    if (const size_t size = ProcessUnit(unit, timestamp); size != 0) produced = size;
  }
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
    NoteOversizePicture(whole->bytes().size() + whole->GetSizeLeftOut());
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
