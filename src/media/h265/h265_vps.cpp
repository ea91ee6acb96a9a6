/*
 * Reads the VPS fields strictly in stream order, since each read moves the shared reader to where
 * the next field begins.
 */
#include "media/h265/h265_vps.h"

namespace tolvik::ipcam {
namespace {

constexpr uint32_t kMaximumLayerSets = 1024;

std::vector<uint64_t> ParseLayerSets(H264BitReader& reader, uint32_t max_layer_id) {
  std::vector<uint64_t> sets;
  const uint32_t count = reader.ReadUE(kMaximumLayerSets - 1);
  // A failed reader ends the loop, so the result can hold fewer sets than the coded count.
  while (sets.size() < count && reader.ok()) {
    uint64_t& included = sets.emplace_back();
    // The caller reads max_layer_id from six bits, so no shift exceeds 63. With max_layer_id 2,
    // the bits 1, 0, 1 give 1 | 4 = 5, which is layers 0 and 2.
    for (uint32_t id = 0; id <= max_layer_id; ++id) included |= uint64_t{reader.ReadBit()} << id;
  }
  return sets;
}

}  // namespace

H265Vps ParseVps(H264BitReader& reader) {
  H265Vps vps;
  vps.video_parameter_set_id = reader.ReadBits(4);
  vps.base_layer_internal_flag = reader.ReadBit();
  vps.base_layer_available_flag = reader.ReadBit();
  vps.max_layers_minus1 = reader.ReadBits(6);
  vps.max_sub_layers_minus1 = reader.ReadBits(3);
  vps.temporal_id_nesting_flag = reader.ReadBit();
  reader.SkipBits(16);  // reserved
  vps.profile_tier_level = ParseProfileTierLevel(reader, true, vps.max_sub_layers_minus1);
  vps.ordering = ParseSubLayerOrdering(reader, vps.max_sub_layers_minus1);
  vps.max_layer_id = reader.ReadBits(6);
  vps.layer_sets = ParseLayerSets(reader, vps.max_layer_id);
  if (reader.ReadBit()) vps.timing = ParseTiming(reader);
  return vps;
}

}  // namespace tolvik::ipcam
