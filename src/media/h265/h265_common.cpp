#include "media/h265/h265_common.h"

namespace tolvik::ipcam {
namespace {

H265Profile ParseProfile(H264BitReader& reader) {
  H265Profile profile;
  profile.profile_space = reader.ReadBits(2);
  profile.tier_flag = reader.ReadBit();
  profile.profile_idc = reader.ReadBits(5);
  profile.compatibility_flags = reader.ReadBits(32);
  profile.progressive_source_flag = reader.ReadBit();
  profile.interlaced_source_flag = reader.ReadBit();
  profile.non_packed_constraint_flag = reader.ReadBit();
  profile.frame_only_constraint_flag = reader.ReadBit();
  profile.constraint_bits = uint64_t{reader.ReadBits(11)} << 32;
  profile.constraint_bits |= reader.ReadBits(32);
  profile.inbld_flag = reader.ReadBit();
  return profile;
}

H265ProfileTierLevel::Layer ParseLayer(H264BitReader& reader, bool profile_present,
                                       bool level_present) {
  H265ProfileTierLevel::Layer layer;
  if (profile_present) layer.profile = ParseProfile(reader);
  if (level_present) layer.level_idc = static_cast<uint8_t>(reader.ReadBits(8));
  return layer;
}

}  // namespace

H265ProfileTierLevel ParseProfileTierLevel(H264BitReader& reader, bool profile_present,
                                           unsigned max_sub_layers_minus1) {
  H265ProfileTierLevel result{.general = ParseLayer(reader, profile_present, true)};
  if (max_sub_layers_minus1 == 0) return result;

  // Two flags for each sub-layer, padded to 16 bits.
  const uint32_t flags = reader.ReadBits(16);
  for (unsigned i = 0; i < max_sub_layers_minus1; ++i) {
    result.sub_layers[i] = ParseLayer(reader, flags << 2 * i & 0x8000, flags << 2 * i & 0x4000);
  }
  return result;
}

PerSubLayer<H265SubLayerOrdering> ParseSubLayerOrdering(H264BitReader& reader,
                                                        unsigned max_sub_layers_minus1) {
  PerSubLayer<H265SubLayerOrdering> ordering;
  const bool for_each_sub_layer = reader.ReadBit();
  for (unsigned i = for_each_sub_layer ? 0 : max_sub_layers_minus1; i <= max_sub_layers_minus1;
       ++i) {
    ordering[i].max_dec_pic_buffering_minus1 = reader.ReadUE();
    ordering[i].max_num_reorder_pics = reader.ReadUE();
    ordering[i].max_latency_increase_plus1 = reader.ReadUE();
  }
  return ordering;
}

H265Timing ParseTiming(H264BitReader& reader) {
  H265Timing timing;
  timing.num_units_in_tick = reader.ReadBits(32);
  timing.time_scale = reader.ReadBits(32);
  timing.poc_proportional_to_timing_flag = reader.ReadBit();
  if (timing.poc_proportional_to_timing_flag) {
    timing.num_ticks_poc_diff_one_minus1 = reader.ReadUE();
  }
  return timing;
}

}  // namespace tolvik::ipcam
