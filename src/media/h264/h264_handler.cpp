#include "media/h264/h264_handler.h"

#include <iterator>
#include <optional>
#include <vector>

#include "media/h264/h264_nal.h"
#include "media/h26x/sprop.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr uint32_t kMaximumPpsId = 255;
constexpr uint32_t kMaximumSliceType = 9;

struct SliceHeader {
  uint32_t first_mb_in_slice;
  int slice_type;
};

// The start of 7.3.3. Empty when the unit ends too soon.
std::optional<SliceHeader> ParseSliceHeader(ByteView unit) {
  H264BitReader reader(unit.subspan(1));
  const uint32_t first_mb_in_slice = reader.ReadUE();
  const uint32_t slice_type = reader.ReadUE();
  if (!reader.ok()) return std::nullopt;
  return SliceHeader{first_mb_in_slice,
                     slice_type <= kMaximumSliceType ? static_cast<int>(slice_type) : 0};
}

// Empty for a unit that cannot be a PPS.
std::optional<uint8_t> PpsId(ByteView unit) {
  H264BitReader reader(unit.subspan(1));
  const auto id = static_cast<uint8_t>(reader.ReadUE(kMaximumPpsId));
  if (!reader.ok() || unit.size() > PpsList::kMaximumUnitSize) return std::nullopt;
  return id;
}

}  // namespace

H264PacketHandler::H264PacketHandler(MediaBuffer& output, MediaBuffer* user_data)
    : AccessUnitAssembler(output, user_data, CodecType::kH264,
                          {.bytes_per_pixel = 0.225, .minimum = 0x40000}, 1) {}

void H264PacketHandler::SetSpropParameterSets(std::string_view text) {
  for (const std::vector<uint8_t>& unit : SpropUnits(text)) StoreParameterSet(unit);
}

// Table 7-6: P, B, I, SP and SI, and then the same again.
FrameType H264PacketHandler::CodingTypeToFrameType(int slice_type) const {
  constexpr FrameType kTypes[] = {FrameType::kP, FrameType::kB, FrameType::kI, FrameType::kP,
                                  FrameType::kI};
  return kTypes[static_cast<uint8_t>(slice_type) % std::size(kTypes)];
}

void H264PacketHandler::ProcessUnit(ByteView unit, uint64_t timestamp) {
  switch (H264NalTypeOf(unit)) {
    case H264NalType::kSlice:
    case H264NalType::kIdrSlice:
    case H264NalType::kPartitionA:
      return ProcessSlice(unit, timestamp);
    case H264NalType::kPartitionB:
    case H264NalType::kPartitionC:  // more data of the slice whose header was in partition A
      return AddSliceNal({.unit = unit, .starts_picture = false}, timestamp);
    case H264NalType::kSei:
      // An I picture that is no IDR picture starts decoding with its recovery point (H.264
      // D.2.8), so every picture keeps its SEI units.
      KeepForNextPicture(unit);
      return StoreUserData(unit);
    case H264NalType::kSps:
    case H264NalType::kPps:
      return StoreParameterSet(unit);
  }
  // Delimiters, filler and the like are dropped.
}

// When the first slice of a picture was lost, the later ones make a picture of their own, which
// counts as P whatever their slices are: it cannot start a recording.
void H264PacketHandler::ProcessSlice(ByteView unit, uint64_t timestamp) {
  const std::optional<SliceHeader> header = ParseSliceHeader(unit);
  if (!header) return;
  const bool first = header->first_mb_in_slice == 0;
  const bool lost_first = !first && HasNewRtpTimestamp();
  AddSliceNal({.unit = unit,
               .type = lost_first ? FrameType::kP : CodingTypeToFrameType(header->slice_type),
               .starts_picture = first || lost_first},
              timestamp);
}

// The newest SPS replaces the one before, and the newest PPS the one of its id.
void H264PacketHandler::StoreParameterSet(ByteView unit) {
  constexpr size_t kSpsKind = 0;
  const H264NalType type = H264NalTypeOf(unit);
  if (type == H264NalType::kSps && unit.size() <= kMaximumParameterSetSize) {
    parameter_sets().StoreSequenceSet(kSpsKind, unit);
  }
  if (type != H264NalType::kPps) return;
  if (const std::optional<uint8_t> id = PpsId(unit)) parameter_sets().StorePps(*id, unit);
}

// A key frame that leaves out an SPS that went out before keeps the size and rate of that one.
void H264PacketHandler::StartKeyFrame(QS::IMediaFrame& frame) {
  parameter_sets().AppendTo(frame);
  ApplySps(frame.bytes());
}

void H264PacketHandler::ApplySps(ByteView units) {
  sps_info_.ParseAnnexB(units);
  TakeParameterSetSize(sps_info_.GetWidth(), sps_info_.GetHeight());
  SetFrameRate(sps_info_.fixed_rate() ? sps_info_.frame_rate() : kDefaultFrameRate);
}

}  // namespace tolvik
