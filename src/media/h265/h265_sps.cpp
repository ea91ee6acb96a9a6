#include "media/h265/h265_sps.h"

#include "media/h26x/chroma_format.h"

namespace tolvik::ipcam {
namespace {

constexpr uint32_t kMaximumLog2PocLsbMinus4 = 12;
constexpr uint32_t kMaximumCtbLog2SizeMinus3 = 3;
constexpr uint32_t kMaximumLongTermRefPics = 32;

void ParsePictureFormat(H264BitReader& reader, H265Sps& sps) {
  sps.chroma_format_idc = reader.ReadUE(kChromaFormat444);
  if (sps.chroma_format_idc == kChromaFormat444) sps.separate_colour_plane_flag = reader.ReadBit();
  sps.pic_width_in_luma_samples = reader.ReadUE();
  sps.pic_height_in_luma_samples = reader.ReadUE();
  if (reader.ReadBit()) sps.conformance_window = ParseWindow(reader);
  sps.bit_depth_luma_minus8 = reader.ReadUE();
  sps.bit_depth_chroma_minus8 = reader.ReadUE();
}

void ParseBlockSizes(H264BitReader& reader, H265Sps& sps) {
  sps.log2_min_luma_coding_block_size_minus3 = reader.ReadUE(kMaximumCtbLog2SizeMinus3);
  sps.log2_diff_max_min_luma_coding_block_size = reader.ReadUE(kMaximumCtbLog2SizeMinus3);
  sps.log2_min_luma_transform_block_size_minus2 = reader.ReadUE();
  sps.log2_diff_max_min_luma_transform_block_size = reader.ReadUE();
  sps.max_transform_hierarchy_depth_inter = reader.ReadUE();
  sps.max_transform_hierarchy_depth_intra = reader.ReadUE();
}

H265ScalingList ParseScalingList(H264BitReader& reader, size_t size_id) {
  if (!reader.ReadBit()) return {.pred_matrix_id_delta = reader.ReadUE()};
  H265ScalingList list;
  if (size_id > 1) list.dc_coef_minus8 = reader.ReadSE();
  list.coefficients.resize(size_id == 0 ? 16 : 64);
  uint8_t next = static_cast<uint8_t>(list.dc_coef_minus8) + 8;
  for (uint8_t& coefficient : list.coefficients) {
    next += static_cast<uint8_t>(reader.ReadSE());
    coefficient = next;
  }
  return list;
}

// 7.3.4.
H265ScalingLists ParseScalingListData(H264BitReader& reader) {
  H265ScalingLists lists(4);
  for (size_t size_id = 0; size_id < lists.size(); ++size_id) {
    const size_t step = size_id == 3 ? 3 : 1;  // the largest size has no lists for chroma
    for (size_t matrix_id = 0; matrix_id < lists[size_id].size(); matrix_id += step) {
      lists[size_id][matrix_id] = ParseScalingList(reader, size_id);
    }
  }
  return lists;
}

H265Pcm ParsePcm(H264BitReader& reader) {
  return {.sample_bit_depth_luma_minus1 = reader.ReadBits(4),
          .sample_bit_depth_chroma_minus1 = reader.ReadBits(4),
          .log2_min_pcm_luma_coding_block_size_minus3 = reader.ReadUE(),
          .log2_diff_max_min_pcm_luma_coding_block_size = reader.ReadUE(),
          .loop_filter_disabled_flag = reader.ReadBit()};
}

std::vector<H265LongTermRefPic> ParseLongTermRefPics(H264BitReader& reader, unsigned poc_bits) {
  std::vector<H265LongTermRefPic> pictures;
  const uint32_t count = reader.ReadUE(kMaximumLongTermRefPics);
  while (pictures.size() < count && reader.ok()) {
    pictures.push_back({reader.ReadBits(poc_bits), reader.ReadBit()});
  }
  return pictures;
}

void ParseCodingTools(H264BitReader& reader, H265Sps& sps) {
  sps.scaling_list_enabled_flag = reader.ReadBit();
  if (sps.scaling_list_enabled_flag && reader.ReadBit()) {
    sps.scaling_lists = ParseScalingListData(reader);
  }
  sps.amp_enabled_flag = reader.ReadBit();
  sps.sample_adaptive_offset_enabled_flag = reader.ReadBit();
  if (reader.ReadBit()) sps.pcm = ParsePcm(reader);
  sps.short_term_ref_pic_sets = ParseShortTermRefPicSets(reader);
  if (reader.ReadBit()) {
    sps.long_term_ref_pics =
        ParseLongTermRefPics(reader, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
  }
  sps.temporal_mvp_enabled_flag = reader.ReadBit();
  sps.strong_intra_smoothing_enabled_flag = reader.ReadBit();
}

H265Geometry DeriveGeometry(const H265Sps& sps) {
  const uint64_t width = sps.pic_width_in_luma_samples;
  const uint64_t height = sps.pic_height_in_luma_samples;
  H265Geometry g;
  g.sub_width_c = SubWidthC(sps.chroma_format_idc);
  g.sub_height_c = SubHeightC(sps.chroma_format_idc);
  g.min_cb_log2_size_y = sps.log2_min_luma_coding_block_size_minus3 + 3;
  g.ctb_log2_size_y = g.min_cb_log2_size_y + sps.log2_diff_max_min_luma_coding_block_size;
  g.min_cb_size_y = 1U << g.min_cb_log2_size_y;
  g.ctb_size_y = 1U << g.ctb_log2_size_y;
  g.pic_width_in_min_cbs_y = width / g.min_cb_size_y;
  g.pic_height_in_min_cbs_y = height / g.min_cb_size_y;
  g.pic_size_in_min_cbs_y = g.pic_width_in_min_cbs_y * g.pic_height_in_min_cbs_y;
  g.pic_width_in_ctbs_y = (width + g.ctb_size_y - 1) / g.ctb_size_y;
  g.pic_height_in_ctbs_y = (height + g.ctb_size_y - 1) / g.ctb_size_y;
  g.pic_size_in_ctbs_y = g.pic_width_in_ctbs_y * g.pic_height_in_ctbs_y;
  g.pic_size_in_samples_y = width * height;
  g.pic_width_in_samples_c = width / g.sub_width_c;
  g.pic_height_in_samples_c = height / g.sub_height_c;
  return g;
}

}  // namespace

H265Sps ParseSps(H264BitReader& reader) {
  H265Sps sps;
  sps.video_parameter_set_id = reader.ReadBits(4);
  sps.max_sub_layers_minus1 = reader.ReadBits(3);
  sps.temporal_id_nesting_flag = reader.ReadBit();
  sps.profile_tier_level = ParseProfileTierLevel(reader, true, sps.max_sub_layers_minus1);
  sps.seq_parameter_set_id = reader.ReadUE();
  ParsePictureFormat(reader, sps);
  sps.log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE(kMaximumLog2PocLsbMinus4);
  sps.ordering = ParseSubLayerOrdering(reader, sps.max_sub_layers_minus1);
  ParseBlockSizes(reader, sps);
  ParseCodingTools(reader, sps);
  if (reader.ReadBit()) sps.vui = ParseVuiParameters(reader, sps.max_sub_layers_minus1);
  sps.geometry = DeriveGeometry(sps);
  return sps;
}

}  // namespace tolvik::ipcam
