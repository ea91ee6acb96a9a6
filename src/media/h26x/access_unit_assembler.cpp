#include "media/h26x/access_unit_assembler.h"

#include <algorithm>
#include <utility>

namespace tolvik {
namespace {

constexpr size_t kStartCodeSize = 4;

void ExchangeStamps(QS::IMediaFrame& a, QS::IMediaFrame& b) {
  const uint64_t timestamp = a.GetTimestamp();
  const uint64_t tag = a.GetTag();
  a.SetTimestamp(b.GetTimestamp());
  a.SetTag(b.GetTag());
  b.SetTimestamp(timestamp);
  b.SetTag(tag);
}

}  // namespace

AccessUnitAssembler::AccessUnitAssembler(MediaBuffer& output, MediaBuffer* user_data,
                                         CodecType type, BufferEstimate estimate,
                                         size_t nal_header_size)
    : VideoMediaSessionPacketHandler(output, user_data, type, estimate),
      nal_header_size_(nal_header_size) {}

// Most payloads hold no start code, and cost no more than the search for one. What an earlier
// payload left untaken is given up: its caller asked for no more frames.
//
// Of a payload that its buffer could not hold, the last unit is cut and is left out, unless the
// payload ends with the start code in front of it. A unit sent alone is left out whole.
//
// Its bytes count for the parameter sets of a key picture once they are taken, so that each of
// several key pictures in one payload has what came before it.
size_t AccessUnitAssembler::ProcessPayload(ByteView payload, uint64_t timestamp) {
  units_ = NalUnitSplitter({});
  const bool framed = HoldsStartCode(payload);
  parameter_sets_.CountReceived((framed ? 0 : payload.size()) + payload_cut());
  if (payload_cut() != 0) {
    NoteOversizePicture({.size = (framed ? 0 : kStartCodeSize) + payload.size() + payload_cut(),
                         .limit = output().maximum_size()});
    if (!framed) return 0;
    if (!EndsWithStartCode(payload)) payload = payload.first(FindLastStartCodePrefix(payload));
  }
  if (!framed) {
    ProcessUnit(payload, timestamp);
    return whole_.frame ? Deliver() : 0;
  }
  units_ = NalUnitSplitter(payload);
  units_timestamp_ = timestamp;
  units_kept_ = false;
  return TakeUnits();
}

// A piece of no more than a header is what is left of a unit's header in front of a start code, as
// where the fragment headers of a byte stream name its first unit.
size_t AccessUnitAssembler::TakeUnits() {
  constexpr size_t kShortStartCodeSize = 3;
  for (ByteView unit = units_.Next(); !unit.empty(); unit = units_.Next()) {
    parameter_sets_.CountReceived(kShortStartCodeSize + unit.size());
    if (unit.size() > nal_header_size_) ProcessUnit(unit, units_timestamp_);
    if (!whole_.frame) continue;
    KeepRestOfPayload();
    if (const size_t size = Deliver()) return size;
  }
  return 0;
}

// The frame goes to the start of the buffer, where the payload lies, so what is left of the
// payload moves aside first. That happens once a payload, and only where it ends a picture before
// its last unit.
void AccessUnitAssembler::KeepRestOfPayload() {
  if (units_kept_ || units_.rest().empty()) return;
  units_kept_ = true;
  const bool kept = rest_of_payload_.Store(units_.rest());
  units_ = NalUnitSplitter(kept ? rest_of_payload_.bytes() : ByteView());
}

void AccessUnitAssembler::AddSliceNal(const Slice& slice, uint64_t timestamp) {
  if (!slice.starts_picture) {
    if (!current_.frame || !current_.frame->AppendNal(slice.unit, timestamp)) return;
    // A key picture whose first slice did not fit starts the stream with the first that does.
    const bool first_to_fit = !std::exchange(current_.has_slice, true);
    if (first_to_fit && current_.frame->GetFrameType() == FrameType::kI) {
      parameter_sets_.KeyFrameGoesOut();
      StartStream();
    }
    return;
  }
  Picture next = StartPicture(slice, timestamp);
  if (next.has_slice && slice.type == FrameType::kI) {
    parameter_sets_.KeyFrameGoesOut();
    if (!ready()) Recycle(current_);
    StartStream();
  }
  EmitPicture(std::exchange(current_, std::move(next)));
  if (slice.type == FrameType::kB) reorder_mode_ = true;
}

bool AccessUnitAssembler::HasNewRtpTimestamp() const {
  return current_.frame && rtp_timestamp() && current_rtp_timestamp_ &&
         *rtp_timestamp() != *current_rtp_timestamp_;
}

// Makes the handler ready at its first key picture. Pictures from before it are dropped: they refer
// to others that were never seen.
void AccessUnitAssembler::StartStream() {
  if (ready()) return;
  Recycle(held_);
  MarkReady();
}

AccessUnitAssembler::Picture AccessUnitAssembler::StartPicture(const Slice& slice,
                                                               uint64_t timestamp) {
  FramePtr frame = pool_.Take(slice.type);
  frame->Clear();
  size_t parameter_sets_left_out = 0;
  if (slice.type == FrameType::kI) {
    if (!ready()) parameter_sets_.ForgetWhatWentOut();
    frame->SetMaximumSize(kMostParameterSets);
    StartKeyFrame(*frame);
    parameter_sets_left_out = frame->GetSizeLeftOut();
    if (parameter_sets_left_out != 0) {
      NoteLeftOutParameterSets(frame->GetSize() + parameter_sets_left_out);
    }
  }
  frame->SetMaximumSize(output().maximum_size());
  waiting_.MoveTo(*frame);
  const bool fitted = frame->AppendNal(slice.unit, timestamp);
  frame->SetTag(pending_tag());
  current_rtp_timestamp_ = rtp_timestamp();
  return {std::move(frame), fitted, parameter_sets_left_out};
}

// Pictures always leave in decoding order. It is only their time stamps that change places.
void AccessUnitAssembler::EmitPicture(Picture whole) {
  if (whole.frame && reorder_mode_) {
    if (held_.frame && whole.frame->GetTimestamp() < held_.frame->GetTimestamp()) {
      ExchangeStamps(*whole.frame, *held_.frame);
    }
    std::swap(whole, held_);
  }
  Recycle(whole_);  // nothing is left there: each unit's picture is delivered before the next unit
  whole_ = std::move(whole);
}

// Returns 0 for a picture of which no slice fitted, which is passed over.
size_t AccessUnitAssembler::Deliver() {
  Picture picture = std::exchange(whole_, {});
  const QS::IMediaFrame& frame = *picture.frame;
  if (const size_t left_out = frame.GetSizeLeftOut() - picture.parameter_sets_left_out) {
    NoteOversizePicture({.size = frame.GetSize() + left_out, .limit = frame.GetMaximumSize()});
  }
  size_t size = 0;
  if (picture.has_slice) {
    SetFrameType(frame.GetFrameType());
    StampFrame(frame.GetTimestamp(), frame.GetTag());
    size = CopyToBuffer(frame.bytes());
  }
  Recycle(picture);
  return size;
}

size_t AccessUnitAssembler::CopyToBuffer(ByteView bytes) {
  const std::span<uint8_t> room = output().GetBuffer(bytes.size());
  std::copy_n(bytes.begin(), room.size(), room.begin());
  return room.size();
}

}  // namespace tolvik
