// The video object layer header of MPEG-4 Visual (ISO/IEC 14496-2 6.2.3), as far as its size.
#pragma once

#include <cstdint>

#include "util/bytes.h"

namespace tolvik {

// What the header does not get to, or does not hold, is 0.
struct Mpeg4VolParser {
  void ResetVolInfo() { *this = {}; }
  // `header` begins with its start code.
  void ParseVol(ByteView header);

  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t vop_time_increment_resolution = 0;
  uint32_t fixed_vop_time_increment = 0;
  uint32_t time_increment_bits = 0;
};

}  // namespace tolvik
