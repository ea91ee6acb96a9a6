// The video usability information of an H.265 SPS (ITU-T H.265 E.2).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "media/h265/h265_common.h"
#include "media/h26x/display_info.h"

namespace tolvik::ipcam {

// Offsets as ParseWindow reads them, with no scaling by the chroma format applied.
struct H265Window {
  uint32_t left_offset = 0;
  uint32_t right_offset = 0;
  uint32_t top_offset = 0;
  uint32_t bottom_offset = 0;
};

// One coded picture buffer.
struct H265Cpb {
  // Not bits per second by itself: the standard adds one and scales the sum by bit_rate_scale of
  // H265Hrd.
  uint32_t bit_rate_value_minus1 = 0;
  uint32_t cpb_size_value_minus1 = 0;
  // This and the next field stay 0 unless the HRD has sub_picture.
  uint32_t cpb_size_du_value_minus1 = 0;
  uint32_t bit_rate_du_value_minus1 = 0;
  bool cbr_flag = false;
};

// One set of common fields serves all the sub-layers. Its two present flags decide which CPB lists
// are filled in each of them.
struct H265Hrd {
  struct SubPicture {
    uint32_t tick_divisor_minus2 = 0;
    uint32_t du_cpb_removal_delay_increment_length_minus1 = 0;
    bool sub_pic_cpb_params_in_pic_timing_sei_flag = false;
    uint32_t dpb_output_delay_du_length_minus1 = 0;
    uint32_t cpb_size_du_scale = 0;
  };
  struct SubLayer {
    bool fixed_pic_rate_general_flag = false;
    // True whenever the general flag is, though it has no bit of its own then.
    bool fixed_pic_rate_within_cvs_flag = false;
    // Read only if fixed_pic_rate_within_cvs_flag is set; otherwise low_delay_hrd_flag is read in
    // its place.
    uint32_t elemental_duration_in_tc_minus1 = 0;
    bool low_delay_hrd_flag = false;
    uint32_t cpb_cnt_minus1 = 0;
    std::vector<H265Cpb> nal_cpbs;
    std::vector<H265Cpb> vcl_cpbs;
  };

  bool nal_hrd_parameters_present_flag = false;
  bool vcl_hrd_parameters_present_flag = false;
  // Empty when its own flag is 0, and also when neither HRD flag is set.
  std::optional<SubPicture> sub_picture;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t initial_cpb_removal_delay_length_minus1 = 0;
  uint32_t au_cpb_removal_delay_length_minus1 = 0;
  uint32_t dpb_output_delay_length_minus1 = 0;
  // Indexed by sub-layer, from 0 to max_sub_layers_minus1.
  std::vector<SubLayer> sub_layers;
};

struct H265BitstreamRestriction {
  bool tiles_fixed_structure_flag = false;
  bool motion_vectors_over_pic_boundaries_flag = false;
  bool restricted_ref_pic_lists_flag = false;
  uint32_t min_spatial_segmentation_idc = 0;
  uint32_t max_bytes_per_pic_denom = 0;
  uint32_t max_bits_per_min_cu_denom = 0;
  uint32_t log2_max_mv_length_horizontal = 0;
  uint32_t log2_max_mv_length_vertical = 0;
};

struct H265Vui {
  VuiDisplayInfo display;
  bool neutral_chroma_indication_flag = false;
  bool field_seq_flag = false;
  bool frame_field_info_present_flag = false;
  std::optional<H265Window> default_display_window;
  H265Timing timing;
  std::optional<H265Hrd> hrd;
  std::optional<H265BitstreamRestriction> bitstream_restriction;
};

H265Window ParseWindow(H264BitReader& reader);
// `max_sub_layers_minus1` must be that of the SPS being read: another number would take too many
// or too few HRD sub-layers and misread the bitstream restriction behind them.
H265Vui ParseVuiParameters(H264BitReader& reader, unsigned max_sub_layers_minus1);

}  // namespace tolvik::ipcam
