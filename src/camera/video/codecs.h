// The camera's video codecs: their names, their frame-rate range and their quality scales.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// The codec types are plain numbers because the host may name any other; that counts as M-JPEG.
inline constexpr int kCodecMjpeg = 0;
inline constexpr int kCodecMpeg4 = 4;
inline constexpr int kCodecH264 = 5;

std::string_view CodecNameFromType(int type);
int CodecTypeFromName(std::string_view name);

// Whether a value tells what the camera offers, and not what it is set to.
bool IsCapabilityValue(std::string_view value);

struct Range {
  int min = 0;
  int max = 0;

  bool operator==(const Range&) const = default;
};

// The lowest and the highest of the codec types that a capability value names.
std::optional<Range> ParseCodecRange(std::string_view value);
// The third and the fourth field of a capability value such as "s_range|int|1|30".
std::optional<Range> ParseCodecOptionList(std::string_view value);

// The host sees quality as a level from 1 to 10. M-JPEG keeps it in the parameter "quality", the
// other codecs in "qvalue".
std::string_view QualityParameterName(int codec_type);
std::string FormatQualityValue(int codec_type, int level);
int ParseDivideBy9(std::string_view quality);
int LevelToIndex(std::string_view qvalue);

}  // namespace tolvik
