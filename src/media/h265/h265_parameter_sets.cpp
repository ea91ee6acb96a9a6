#include "media/h265/h265_parameter_sets.h"

#include <algorithm>

namespace tolvik::ipcam {
namespace {

constexpr uint32_t kMaximumSpsId = 15;
constexpr uint32_t kMaximumSliceType = 2;

H264BitReader ReaderAfterNalHeader(ByteView unit) {
  return H264BitReader(unit.subspan(std::min(unit.size(), kH265NalHeaderSize)));
}

// An intra random access point (table 7-1).
bool IsIrap(unsigned nal_unit_type) { return nal_unit_type >= 16 && nal_unit_type <= 23; }

}  // namespace

void H265ParameterSetState::ParseHevcVps(ByteView unit) {
  H264BitReader reader = ReaderAfterNalHeader(unit);
  ApplyTiming(vps_.emplace(ParseVps(reader)).timing);
}

void H265ParameterSetState::ParseHevcSps(ByteView unit) {
  H264BitReader reader = ReaderAfterNalHeader(unit);
  const H265Sps& sps = sps_.emplace(ParseSps(reader));
  if (sps.vui) ApplyTiming(sps.vui->timing);
}

void H265ParameterSetState::ApplyTiming(const H265Timing& timing) {
  if (timing.num_units_in_tick == 0) return;
  frame_rate_ = std::max(timing.time_scale / timing.num_units_in_tick, 1U);
}

std::optional<uint8_t> H265ParameterSetState::ParseHevcPps(ByteView unit) {
  H264BitReader reader = ReaderAfterNalHeader(unit);
  H265Pps pps;
  pps.pps_pic_parameter_set_id = reader.ReadUE(kMaximumPpsId);
  pps.pps_seq_parameter_set_id = reader.ReadUE(kMaximumSpsId);
  pps.dependent_slice_segments_enabled_flag = reader.ReadBit();
  pps.output_flag_present_flag = reader.ReadBit();
  pps.num_extra_slice_header_bits = reader.ReadBits(3);
  if (!reader.ok()) return std::nullopt;
  pps_table_[pps.pps_pic_parameter_set_id] = pps;
  return pps.pps_pic_parameter_set_id;
}

bool H265ParameterSetState::ParseHevcSliceHeader(ByteView header, unsigned nal_unit_type,
                                                 H265SliceInfo& info) const {
  H264BitReader reader(header);
  info.first_slice_segment_in_pic_flag = reader.ReadBit();
  info.no_output_of_prior_pics_flag = IsIrap(nal_unit_type) && reader.ReadBit();
  info.slice_pic_parameter_set_id = reader.ReadUE(kMaximumPpsId);
  reader.SkipBits(pps_table_[info.slice_pic_parameter_set_id].num_extra_slice_header_bits);
  info.slice_type = reader.ReadUE(kMaximumSliceType);
  return reader.ok();
}

}  // namespace tolvik::ipcam
