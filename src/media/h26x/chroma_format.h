// Table 6-1 of both ITU-T H.264 and H.265.
#pragma once

#include <cstdint>

namespace tolvik {

inline constexpr uint32_t kChromaFormat420 = 1;
inline constexpr uint32_t kChromaFormat422 = 2;
inline constexpr uint32_t kChromaFormat444 = 3;

// How many luma samples lie beside, and above, each other for one chroma sample. It is one for
// monochrome pictures and for separate colour planes, which exist only in 4:4:4.

constexpr uint32_t SubWidthC(uint32_t chroma_format_idc) {
  return chroma_format_idc == kChromaFormat420 || chroma_format_idc == kChromaFormat422 ? 2 : 1;
}

constexpr uint32_t SubHeightC(uint32_t chroma_format_idc) {
  return chroma_format_idc == kChromaFormat420 ? 2 : 1;
}

}  // namespace tolvik
