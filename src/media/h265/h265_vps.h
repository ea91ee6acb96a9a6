// The H.265 video parameter set (ITU-T H.265 7.3.2.1), as far as its timing information.
#pragma once

#include <cstdint>
#include <vector>

#include "media/h265/h265_common.h"

namespace tolvik::ipcam {

struct H265Vps {
  uint32_t video_parameter_set_id = 0;
  bool base_layer_internal_flag = false;
  bool base_layer_available_flag = false;
  uint32_t max_layers_minus1 = 0;
  uint32_t max_sub_layers_minus1 = 0;
  bool temporal_id_nesting_flag = false;
  H265ProfileTierLevel profile_tier_level;
  PerSubLayer<H265SubLayerOrdering> ordering{};
  uint32_t max_layer_id = 0;
  std::vector<uint64_t> layer_sets;  // from the second on; bit n says that layer n is included
  H265Timing timing;
};

// `reader` stands after the NAL header.
H265Vps ParseVps(H264BitReader& reader);

}  // namespace tolvik::ipcam
