// The first fields of the video usability information, which H.264 and H.265 have in common.
#pragma once

#include <cstdint>

#include "media/video/bit_reader.h"

namespace tolvik {

// What the stream leaves out is 0.
struct VuiDisplayInfo {
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  bool overscan_appropriate_flag = false;
  uint32_t video_format = 0;
  bool video_full_range_flag = false;
  uint32_t colour_primaries = 0;
  uint32_t transfer_characteristics = 0;
  uint32_t matrix_coefficients = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
};

// ITU-T H.264 E.1.1 and H.265 E.2.1, up to and including the chroma location.
VuiDisplayInfo ParseVuiDisplayInfo(H264BitReader& reader);

}  // namespace tolvik
