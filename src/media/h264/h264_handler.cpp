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
  lasting_pps_.Clear();
  for (const std::vector<uint8_t>& unit : SpropUnits(text)) StoreParameterSet(unit, true);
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
      return StoreParameterSet(unit, in_byte_stream());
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

// The description's PPS units go into every key frame. So do those that came in a byte stream: a
// camera that writes one may write its PPS once, as it would in a file, for a decoder to keep.
// Those of single units come before every key frame that needs them, and go into the next only.
// Whatever its framing, a newer PPS replaces the one of its id that lasts: it is the one that the
// pictures from now on refer to.
void H264PacketHandler::StoreParameterSet(ByteView unit, bool lasts) {
  const H264NalType type = H264NalTypeOf(unit);
  if (type == H264NalType::kSps) StoreSps(unit);
  if (type != H264NalType::kPps) return;
  const std::optional<uint8_t> id = PpsId(unit);
  if (!id) return;
  if (lasts || lasting_pps_.Holds(*id)) {
    lasting_pps_.Store(*id, unit);
    next_pps_.Remove(*id);
  } else {
    next_pps_.Store(*id, unit);
  }
}

void H264PacketHandler::StartKeyFrame(QS::IMediaFrame& frame) {
  AppendParameterSets(frame);
  ApplySps(frame.bytes());
}

void H264PacketHandler::AppendParameterSets(QS::IMediaFrame& frame) const {
  if (!sps_.empty()) frame.AppendNal(sps_.bytes(), 0);
  lasting_pps_.AppendTo(frame);
  next_pps_.AppendTo(frame);
}

void H264PacketHandler::ApplySps(ByteView parameter_sets) {
  sps_info_.ParseAnnexB(parameter_sets);
  TakeParameterSetSize(sps_info_.GetWidth(), sps_info_.GetHeight());
  SetFrameRate(sps_info_.fixed_rate() ? sps_info_.frame_rate() : kDefaultFrameRate);
}

}  // namespace tolvik
