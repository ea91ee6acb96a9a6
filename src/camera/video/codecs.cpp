#include "camera/video/codecs.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik {
namespace {

struct Codec {
  int type;
  std::string_view name;
};
constexpr std::array<Codec, 3> kCodecs = {
    {{kCodecMjpeg, "mjpeg"}, {kCodecMpeg4, "mpeg4"}, {kCodecH264, "h264"}}};  // ascending

constexpr int kLevels = 10;
constexpr int kQualityPerLevel = 9;
constexpr std::array<int, kLevels> kQvalues = {255, 224, 192, 170, 128, 110, 64, 45, 32, 1};

}  // namespace

std::string_view CodecNameFromType(int type) {
  for (const Codec& codec : kCodecs) {
    if (codec.type == type) return codec.name;
  }
  return kCodecs.front().name;
}

int CodecTypeFromName(std::string_view name) {
  for (const Codec& codec : kCodecs) {
    if (codec.name == name) return codec.type;
  }
  return kCodecMjpeg;
}

bool IsCapabilityValue(std::string_view value) { return Contains(value, "s_"); }

std::optional<Range> ParseCodecRange(std::string_view value) {
  std::optional<Range> range;
  for (const Codec& codec : kCodecs) {
    if (Contains(value, codec.name)) range = Range{range ? range->min : codec.type, codec.type};
  }
  return range;
}

std::optional<Range> ParseCodecOptionList(std::string_view value) {
  if (std::count(value.begin(), value.end(), '|') < 3) return std::nullopt;
  TakeUntil(value, '|');
  TakeUntil(value, '|');
  const int min = DecimalOrZero(TakeUntil(value, '|'));
  return Range{min, DecimalOrZero(value)};
}

std::string_view QualityParameterName(int codec_type) {
  return codec_type == kCodecMjpeg ? "quality" : "qvalue";
}

std::string FormatQualityValue(int codec_type, int level) {
  if (codec_type == kCodecMjpeg) {
    return std::to_string(int64_t{std::min(level, kLevels)} * kQualityPerLevel);
  }
  return std::to_string(kQvalues[std::clamp(level, 1, kLevels) - 1]);
}

int ParseDivideBy9(std::string_view quality) {
  const int value = DecimalOrZero(quality);
  return value == 0 ? 1 : value / kQualityPerLevel;
}

int LevelToIndex(std::string_view qvalue) {
  const auto entry = std::find(kQvalues.begin(), kQvalues.end(), DecimalOrZero(qvalue));
  return entry == kQvalues.end() ? 1 : static_cast<int>(entry - kQvalues.begin()) + 1;
}

}  // namespace tolvik
