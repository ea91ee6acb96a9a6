// The syntax structures that the VPS and the SPS of H.265 share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "media/video/bit_reader.h"

namespace tolvik::ipcam {

inline constexpr size_t kH265NalHeaderSize = 2;

// With room for every count that the three bits of a max_sub_layers_minus1 can hold.
template <typename T>
using PerSubLayer = std::array<T, 8>;

struct H265Profile {
  uint8_t profile_space = 0;
  bool tier_flag = false;
  uint8_t profile_idc = 0;
  uint32_t compatibility_flags = 0;
  bool progressive_source_flag = false;
  bool interlaced_source_flag = false;
  bool non_packed_constraint_flag = false;
  bool frame_only_constraint_flag = false;
  uint64_t constraint_bits = 0;  // 43 of them, whose meaning depends on the profile
  bool inbld_flag = false;
};

struct H265ProfileTierLevel {
  struct Layer {
    std::optional<H265Profile> profile;
    std::optional<uint8_t> level_idc;
  };

  Layer general;
  PerSubLayer<Layer> sub_layers;
};

struct H265SubLayerOrdering {
  uint32_t max_dec_pic_buffering_minus1 = 0;
  uint32_t max_num_reorder_pics = 0;
  uint32_t max_latency_increase_plus1 = 0;
};

// All zero where a parameter set has no timing information.
struct H265Timing {
  uint32_t num_units_in_tick = 0;
  uint32_t time_scale = 0;
  bool poc_proportional_to_timing_flag = false;
  uint32_t num_ticks_poc_diff_one_minus1 = 0;
};

// ITU-T H.265 7.3.3.
H265ProfileTierLevel ParseProfileTierLevel(H264BitReader& reader, bool profile_present,
                                           unsigned max_sub_layers_minus1);

// From sub_layer_ordering_info_present_flag on.
PerSubLayer<H265SubLayerOrdering> ParseSubLayerOrdering(H264BitReader& reader,
                                                        unsigned max_sub_layers_minus1);

// What follows a timing_info_present_flag that is set.
H265Timing ParseTiming(H264BitReader& reader);

}  // namespace tolvik::ipcam
