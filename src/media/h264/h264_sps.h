// The H.264 sequence parameter set (ITU-T H.264 7.3.2.1.1), read for picture size and frame rate.
#pragma once

#include <array>
#include <cstdint>

#include "media/media_types.h"
#include "media/video/bit_reader.h"
#include "util/bytes.h"

namespace tolvik {

struct H264ScalingMatrix {
  std::array<bool, 12> list_present{};
  std::array<bool, 12> use_default{};
  std::array<std::array<uint8_t, 16>, 6> lists_4x4{};  // in raster order
  std::array<std::array<uint8_t, 64>, 6> lists_8x8{};
};

// The syntax elements before the VUI, under the standard's names.
struct H264Sps {
  uint32_t profile_idc = 0;
  uint32_t constraint_flags = 0;  // constraint_set0_flag is bit 7
  uint32_t level_idc = 0;
  uint32_t seq_parameter_set_id = 0;

  uint32_t chroma_format_idc = 1;
  bool separate_colour_plane_flag = false;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  bool qpprime_y_zero_transform_bypass_flag = false;
  bool seq_scaling_matrix_present_flag = false;
  H264ScalingMatrix scaling_matrix;

  uint32_t log2_max_frame_num_minus4 = 0;
  uint32_t pic_order_cnt_type = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  bool delta_pic_order_always_zero_flag = false;
  int32_t offset_for_non_ref_pic = 0;
  int32_t offset_for_top_to_bottom_field = 0;
  uint32_t num_ref_frames_in_pic_order_cnt_cycle = 0;
  std::array<int32_t, 16> offset_for_ref_frame{};  // the first of up to 255
  uint32_t num_ref_frames = 0;
  bool gaps_in_frame_num_value_allowed_flag = false;

  uint32_t pic_width_in_mbs_minus1 = 0;
  uint32_t pic_height_in_map_units_minus1 = 0;
  bool frame_mbs_only_flag = false;
  bool mb_adaptive_frame_field_flag = false;
  bool direct_8x8_inference_flag = false;
  bool frame_cropping_flag = false;
  uint32_t frame_crop_left_offset = 0;
  uint32_t frame_crop_right_offset = 0;
  uint32_t frame_crop_top_offset = 0;
  uint32_t frame_crop_bottom_offset = 0;

  bool vui_parameters_present_flag = false;
};

// Parsing cannot fail: what a damaged unit does not hold reads as 0.
class H264SpsInfo {
 public:
  void Reset() { *this = {}; }

  // `reader` stands after the NAL header.
  void ParseSps(H264BitReader& reader);
  // Parses every SPS before the first slice.
  void ParseAnnexB(ByteView bytes);

  const H264Sps& sps() const { return sps_; }

  // After cropping; 0 when the values make no picture.
  uint32_t GetWidth() const;
  uint32_t GetHeight() const;

  // These two outlast an SPS without timing information.
  uint32_t frame_rate() const { return frame_rate_; }
  bool fixed_rate() const { return fixed_rate_; }

 private:
  void ParseVui(H264BitReader& reader);
  void ParseTiming(H264BitReader& reader);

  H264Sps sps_;
  uint32_t frame_rate_ = kDefaultFrameRate;
  bool fixed_rate_ = false;
};

}  // namespace tolvik
