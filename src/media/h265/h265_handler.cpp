#include "media/h265/h265_handler.h"

#include <optional>
#include <vector>

#include "media/h26x/sprop.h"

namespace tolvik::ipcam {
namespace {

// ITU-T H.265 table 7-1.
constexpr unsigned kVps = 32;
constexpr unsigned kSps = 33;
constexpr unsigned kPps = 34;
constexpr unsigned kPrefixSei = 39;
// Where the VPS and the SPS are kept, in the order in which they go in front of a key picture.
constexpr size_t kVpsKind = 0;
constexpr size_t kSpsKind = 1;

unsigned NalType(ByteView unit) { return unit[0] >> 1 & 0x3F; }
bool IsSlice(unsigned type) { return type <= 9 || (type >= 16 && type <= 21); }

}  // namespace

H265PacketHandler::H265PacketHandler(MediaBuffer& output, MediaBuffer* user_data)
    : AccessUnitAssembler(output, user_data, CodecType::kH265,
                          {.bytes_per_pixel = 0.2, .minimum = 0x40000}, kH265NalHeaderSize) {}

void H265PacketHandler::AddSpropParameterSet(std::string_view text) {
  for (const std::vector<uint8_t>& unit : SpropUnits(text)) StoreParameterSet(unit);
}

// Table 7-7.
FrameType H265PacketHandler::CodingTypeToFrameType(int slice_type) const {
  constexpr FrameType kTypes[] = {FrameType::kB, FrameType::kP, FrameType::kI};
  return slice_type >= 0 && slice_type <= 2 ? kTypes[slice_type] : FrameType::kNone;
}

void H265PacketHandler::ProcessUnit(ByteView unit, uint64_t timestamp) {
  const unsigned type = NalType(unit);
  if (IsSlice(type)) return ProcessSlice(unit, timestamp);
  if (type == kPrefixSei) return StoreUserData(unit);
  StoreParameterSet(unit);
}

// When the first segment of a picture is damaged, the later ones are dropped with it. When it was
// lost, the later ones make a picture of their own, which counts as P: it cannot start a recording.
void H265PacketHandler::ProcessSlice(ByteView unit, uint64_t timestamp) {
  if (unit.size() <= kH265NalHeaderSize) return;
  const ByteView header = unit.subspan(kH265NalHeaderSize);
  bool starts_picture = header[0] & 0x80;
  if (starts_picture) {
    H265SliceInfo info;
    const bool sound = state_.ParseHevcSliceHeader(header, NalType(unit), info);
    picture_type_ = sound ? CodingTypeToFrameType(info.slice_type) : FrameType::kNone;
    damaged_picture_ = sound ? std::nullopt : rtp_timestamp();
  } else if (HasNewRtpTimestamp() && rtp_timestamp() != damaged_picture_) {
    starts_picture = true;
    picture_type_ = FrameType::kP;
  }
  if (picture_type_ == FrameType::kNone) return;
  AddSliceNal({unit, picture_type_, starts_picture}, timestamp);
}

void H265PacketHandler::StoreParameterSet(ByteView unit) {
  if (unit.empty() || unit.size() > kMaximumParameterSetSize) return;
  const unsigned type = NalType(unit);
  if (type == kVps) StoreVps(unit);
  if (type == kSps) StoreSps(unit);
  if (type == kPps) StorePps(unit);
}

void H265PacketHandler::StoreVps(ByteView unit) {
  parameter_sets().StoreSequenceSet(kVpsKind, unit);
  if (state_.vps()) return;
  state_.ParseHevcVps(unit);
  SetFrameRate(state_.frame_rate());
}

void H265PacketHandler::StoreSps(ByteView unit) {
  parameter_sets().StoreSequenceSet(kSpsKind, unit);
  if (state_.sps()) return;
  state_.ParseHevcSps(unit);
  TakeParameterSetSize(state_.GetWidth(), state_.GetHeight());
  SetFrameRate(state_.frame_rate());
}

void H265PacketHandler::StorePps(ByteView unit) {
  if (const std::optional<uint8_t> id = state_.ParseHevcPps(unit)) {
    parameter_sets().StorePps(*id, unit);
  }
}

// A VPS alone, or sets without one, make nothing that a decoder could start from.
void H265PacketHandler::StartKeyFrame(QS::IMediaFrame& frame) {
  const ParameterSetStore& sets = parameter_sets();
  if (sets.sequence_set(kVpsKind).empty()) return;
  if (sets.sequence_set(kSpsKind).empty() && !sets.has_pps()) return;
  parameter_sets().AppendTo(frame);
}

}  // namespace tolvik::ipcam
