// The H.265 sequence parameter set (ITU-T H.265 7.3.2.2), without its extensions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "media/h265/h265_common.h"
#include "media/h265/h265_ref_pic_sets.h"
#include "media/h265/h265_vui.h"

namespace tolvik::ipcam {

struct H265ScalingList {
  uint32_t pred_matrix_id_delta = 0;
  int32_t dc_coef_minus8 = 0;
  std::vector<uint8_t> coefficients;  // empty for a list that is predicted from another
};

// By sizeId, then by matrixId.
using H265ScalingLists = std::vector<std::array<H265ScalingList, 6>>;

struct H265Pcm {
  uint32_t sample_bit_depth_luma_minus1 = 0;
  uint32_t sample_bit_depth_chroma_minus1 = 0;
  uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0;
  uint32_t log2_diff_max_min_pcm_luma_coding_block_size = 0;
  bool loop_filter_disabled_flag = false;
};

struct H265LongTermRefPic {
  uint32_t poc_lsb = 0;
  bool used_by_curr_pic = false;
};

// The variables that 7.4.3.2.1 and table 6-1 derive from an SPS.
struct H265Geometry {
  uint32_t sub_width_c = 0;
  uint32_t sub_height_c = 0;
  uint32_t min_cb_log2_size_y = 0;
  uint32_t ctb_log2_size_y = 0;
  uint32_t min_cb_size_y = 0;
  uint32_t ctb_size_y = 0;
  uint64_t pic_width_in_min_cbs_y = 0;
  uint64_t pic_height_in_min_cbs_y = 0;
  uint64_t pic_size_in_min_cbs_y = 0;
  uint64_t pic_width_in_ctbs_y = 0;
  uint64_t pic_height_in_ctbs_y = 0;
  uint64_t pic_size_in_ctbs_y = 0;
  uint64_t pic_size_in_samples_y = 0;
  uint64_t pic_width_in_samples_c = 0;
  uint64_t pic_height_in_samples_c = 0;
};

struct H265Sps {
  uint32_t video_parameter_set_id = 0;
  uint32_t max_sub_layers_minus1 = 0;
  bool temporal_id_nesting_flag = false;
  H265ProfileTierLevel profile_tier_level;
  uint32_t seq_parameter_set_id = 0;

  uint32_t chroma_format_idc = 0;
  bool separate_colour_plane_flag = false;
  uint32_t pic_width_in_luma_samples = 0;
  uint32_t pic_height_in_luma_samples = 0;
  std::optional<H265Window> conformance_window;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;

  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  PerSubLayer<H265SubLayerOrdering> ordering{};

  uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  uint32_t log2_diff_max_min_luma_coding_block_size = 0;
  uint32_t log2_min_luma_transform_block_size_minus2 = 0;
  uint32_t log2_diff_max_min_luma_transform_block_size = 0;
  uint32_t max_transform_hierarchy_depth_inter = 0;
  uint32_t max_transform_hierarchy_depth_intra = 0;

  bool scaling_list_enabled_flag = false;
  H265ScalingLists scaling_lists;  // empty unless the SPS carries its own
  bool amp_enabled_flag = false;
  bool sample_adaptive_offset_enabled_flag = false;
  std::optional<H265Pcm> pcm;

  std::vector<H265RefPicSet> short_term_ref_pic_sets;
  std::vector<H265LongTermRefPic> long_term_ref_pics;
  bool temporal_mvp_enabled_flag = false;
  bool strong_intra_smoothing_enabled_flag = false;
  std::optional<H265Vui> vui;

  H265Geometry geometry;
};

// `reader` stands after the NAL header.
H265Sps ParseSps(H264BitReader& reader);

}  // namespace tolvik::ipcam
