#include "media/video/mpeg4_vol.h"

#include <bit>

#include "media/video/bit_reader.h"

namespace tolvik {
namespace {

constexpr uint32_t kFineGranularityScalable = 18;
constexpr uint32_t kExtendedAspectRatio = 15;
constexpr uint32_t kRectangularShape = 0;
constexpr uint32_t kGrayscaleShape = 3;

uint32_t BitsNeeded(uint32_t value) { return std::bit_width(value | 1); }

uint32_t ReadAfterMarker(BitReader& reader, unsigned count) {
  reader.SkipBits(1);
  return reader.ReadBits(count);
}

// 0 when the header gives none.
uint32_t ReadLayerVersion(BitReader& reader) {
  if (!reader.ReadBit()) return 0;
  const uint32_t version = reader.ReadBits(4);
  reader.SkipBits(3);  // video_object_layer_priority
  return version;
}

void SkipControlParameters(BitReader& reader) {
  if (!reader.ReadBit()) return;
  reader.SkipBits(3);                         // chroma_format, low_delay
  if (reader.ReadBit()) reader.SkipBits(79);  // vbv_parameters
}

}  // namespace

void Mpeg4VolParser::ParseVol(ByteView header) {
  ResetVolInfo();
  BitReader reader(header);
  reader.SkipBits(32 + 1);  // the start code, random_accessible_vol
  if (reader.ReadBits(8) == kFineGranularityScalable) return;
  const uint32_t version = ReadLayerVersion(reader);
  if (reader.ReadBits(4) == kExtendedAspectRatio) reader.SkipBits(16);
  SkipControlParameters(reader);

  const uint32_t shape = reader.ReadBits(2);
  if (shape == kGrayscaleShape && version != 1) return;
  vop_time_increment_resolution = ReadAfterMarker(reader, 16);
  time_increment_bits = BitsNeeded(vop_time_increment_resolution - 1);
  const bool fixed_vop_rate = ReadAfterMarker(reader, 1);
  if (fixed_vop_rate) fixed_vop_time_increment = reader.ReadBits(time_increment_bits);

  if (shape != kRectangularShape) return;
  width = ReadAfterMarker(reader, 13);
  height = ReadAfterMarker(reader, 13);
}

}  // namespace tolvik
