/*
 * Reads the leading VUI fields front to back and leaves the reader on the bit after the chroma
 * location, where the caller goes on with its own fields.
 */
#include "media/h26x/display_info.h"

namespace tolvik {

VuiDisplayInfo ParseVuiDisplayInfo(H264BitReader& reader) {
  constexpr uint32_t kExtendedSar = 255;

  // Each group of fields stands behind a flag that says whether it is present.
  VuiDisplayInfo info;
  if (reader.ReadBit()) info.aspect_ratio_idc = reader.ReadBits(8);
  // An absent aspect_ratio_idc is 0, so the two sizes are read only after a coded 255.
  if (info.aspect_ratio_idc == kExtendedSar) {
    info.sar_width = reader.ReadBits(16);
    info.sar_height = reader.ReadBits(16);
  }
  if (reader.ReadBit()) info.overscan_appropriate_flag = reader.ReadBit();
  if (reader.ReadBit()) {
    info.video_format = reader.ReadBits(3);
    info.video_full_range_flag = reader.ReadBit();
    // The colour description has its own flag inside this group, so without the group that flag is
    // not coded either.
    if (reader.ReadBit()) {
      info.colour_primaries = reader.ReadBits(8);
      info.transfer_characteristics = reader.ReadBits(8);
      info.matrix_coefficients = reader.ReadBits(8);
    }
  }
  if (reader.ReadBit()) {
    info.chroma_sample_loc_type_top_field = reader.ReadUE();
    info.chroma_sample_loc_type_bottom_field = reader.ReadUE();
  }
  return info;
}

}  // namespace tolvik
