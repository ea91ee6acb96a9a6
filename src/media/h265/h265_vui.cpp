/*
 * Turns the VUI bits of an SPS into plain structs in one forward pass over a shared reader. Flags
 * read early decide which later fields are coded, so a read that is dropped, added or moved shifts
 * what follows. The HRD part hands its common flags down to each sub-layer, where they choose
 * which CPB lists are read.
 */
#include "media/h265/h265_vui.h"

namespace tolvik::ipcam {
namespace {

constexpr uint32_t kMaximumCpbCount = 32;

// E.2.3.
std::vector<H265Cpb> ParseSubLayerHrdParameters(H264BitReader& reader, uint32_t cpb_count,
                                                bool sub_picture) {
  std::vector<H265Cpb> cpbs;
  // Stops when the reader fails, so the list may be shorter than cpb_count, and its last entry may
  // be incomplete.
  while (cpbs.size() < cpb_count && reader.ok()) {
    H265Cpb& cpb = cpbs.emplace_back();
    cpb.bit_rate_value_minus1 = reader.ReadUE();
    cpb.cpb_size_value_minus1 = reader.ReadUE();
    if (sub_picture) {
      cpb.cpb_size_du_value_minus1 = reader.ReadUE();
      cpb.bit_rate_du_value_minus1 = reader.ReadUE();
    }
    cpb.cbr_flag = reader.ReadBit();
  }
  return cpbs;
}

void ParseCommonHrdInfo(H264BitReader& reader, H265Hrd& hrd) {
  hrd.nal_hrd_parameters_present_flag = reader.ReadBit();
  hrd.vcl_hrd_parameters_present_flag = reader.ReadBit();
  // With neither flag set the rest is not coded: the numbers keep their zeros and sub_picture
  // stays empty.
  if (!hrd.nal_hrd_parameters_present_flag && !hrd.vcl_hrd_parameters_present_flag) return;
  if (reader.ReadBit()) {
    // Braced initialisers are evaluated left to right, so these reads follow stream order, as do
    // those in the braced lists further down.
    hrd.sub_picture = H265Hrd::SubPicture{
        .tick_divisor_minus2 = reader.ReadBits(8),
        .du_cpb_removal_delay_increment_length_minus1 = reader.ReadBits(5),
        .sub_pic_cpb_params_in_pic_timing_sei_flag = reader.ReadBit(),
        .dpb_output_delay_du_length_minus1 = reader.ReadBits(5),
    };
  }
  hrd.bit_rate_scale = reader.ReadBits(4);
  hrd.cpb_size_scale = reader.ReadBits(4);
  // Coded behind the two general scales, apart from the other sub-picture fields, so it is filled
  // in afterwards.
  if (hrd.sub_picture) hrd.sub_picture->cpb_size_du_scale = reader.ReadBits(4);
  hrd.initial_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
  hrd.au_cpb_removal_delay_length_minus1 = reader.ReadBits(5);
  hrd.dpb_output_delay_length_minus1 = reader.ReadBits(5);
}

H265Hrd::SubLayer ParseHrdSubLayer(H264BitReader& reader, const H265Hrd& hrd) {
  H265Hrd::SubLayer layer;
  layer.fixed_pic_rate_general_flag = reader.ReadBit();
  // The || skips the read when the general flag is set, because the second flag is then implied
  // and has no bit. A single 1 makes both true; 0 and then 1 makes only this one true.
  layer.fixed_pic_rate_within_cvs_flag = layer.fixed_pic_rate_general_flag || reader.ReadBit();
  if (layer.fixed_pic_rate_within_cvs_flag) {
    layer.elemental_duration_in_tc_minus1 = reader.ReadUE();
  } else {
    layer.low_delay_hrd_flag = reader.ReadBit();
  }
  // Where low_delay_hrd_flag was not read it is still false, so the count is read. Where it is
  // set, cpb_cnt_minus1 stays 0 and one CPB follows.
  if (!layer.low_delay_hrd_flag) layer.cpb_cnt_minus1 = reader.ReadUE(kMaximumCpbCount - 1);

  const uint32_t cpb_count = layer.cpb_cnt_minus1 + 1;
  if (hrd.nal_hrd_parameters_present_flag) {
    layer.nal_cpbs = ParseSubLayerHrdParameters(reader, cpb_count, hrd.sub_picture.has_value());
  }
  if (hrd.vcl_hrd_parameters_present_flag) {
    layer.vcl_cpbs = ParseSubLayerHrdParameters(reader, cpb_count, hrd.sub_picture.has_value());
  }
  return layer;
}

// E.2.2. In an SPS the common information is always present.
H265Hrd ParseHrdParameters(H264BitReader& reader, unsigned max_sub_layers_minus1) {
  H265Hrd hrd;
  ParseCommonHrdInfo(reader, hrd);
  // An argument of 2 gives three sub-layers. Each gets an entry even when both HRD flags are off,
  // with its CPB lists empty.
  for (unsigned i = 0; i <= max_sub_layers_minus1; ++i) {
    hrd.sub_layers.push_back(ParseHrdSubLayer(reader, hrd));
  }
  return hrd;
}

H265BitstreamRestriction ParseBitstreamRestriction(H264BitReader& reader) {
  return {.tiles_fixed_structure_flag = reader.ReadBit(),
          .motion_vectors_over_pic_boundaries_flag = reader.ReadBit(),
          .restricted_ref_pic_lists_flag = reader.ReadBit(),
          .min_spatial_segmentation_idc = reader.ReadUE(),
          .max_bytes_per_pic_denom = reader.ReadUE(),
          .max_bits_per_min_cu_denom = reader.ReadUE(),
          .log2_max_mv_length_horizontal = reader.ReadUE(),
          .log2_max_mv_length_vertical = reader.ReadUE()};
}

}  // namespace

H265Window ParseWindow(H264BitReader& reader) {
  return {.left_offset = reader.ReadUE(),
          .right_offset = reader.ReadUE(),
          .top_offset = reader.ReadUE(),
          .bottom_offset = reader.ReadUE()};
}

H265Vui ParseVuiParameters(H264BitReader& reader, unsigned max_sub_layers_minus1) {
  H265Vui vui{.display = ParseVuiDisplayInfo(reader)};
  vui.neutral_chroma_indication_flag = reader.ReadBit();
  vui.field_seq_flag = reader.ReadBit();
  vui.frame_field_info_present_flag = reader.ReadBit();
  if (reader.ReadBit()) vui.default_display_window = ParseWindow(reader);
  if (reader.ReadBit()) {
    vui.timing = ParseTiming(reader);
    // This flag is coded only behind timing information; without that, no bit is read for it.
    if (reader.ReadBit()) vui.hrd = ParseHrdParameters(reader, max_sub_layers_minus1);
  }
  if (reader.ReadBit()) vui.bitstream_restriction = ParseBitstreamRestriction(reader);
  return vui;
}

}  // namespace tolvik::ipcam
