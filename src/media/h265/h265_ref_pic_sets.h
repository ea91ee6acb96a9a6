// The short-term reference picture sets of an H.265 SPS (ITU-T H.265 7.3.7 and 7.4.8).
#pragma once

#include <cstdint>
#include <vector>

#include "media/video/bit_reader.h"

namespace tolvik::ipcam {

struct H265RefPic {
  int32_t delta_poc = 0;
  bool used_by_curr_pic = false;
};

// The pictures before the current one, nearest first, and then likewise those after it.
using H265RefPicSet = std::vector<H265RefPic>;

// From num_short_term_ref_pic_sets on.
std::vector<H265RefPicSet> ParseShortTermRefPicSets(H264BitReader& reader);

}  // namespace tolvik::ipcam
