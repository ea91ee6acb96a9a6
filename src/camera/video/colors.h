// The colour settings of a video input, under the names that the camera and the host use.
#pragma once

#include <array>

#include "camera/model.h"
#include "rtsp/input.h"

namespace tolvik {

struct ColorSetting {
  const char* parameter;
  const char* attribute;
  int InputSettings::*percent;

  bool ExistsOn(Family family) const {
    return family != Family::kVozOza || percent != &InputSettings::hue;
  }
};

inline constexpr const char* kColorGroup = "VideoIn.Ch0.color";

inline constexpr std::array<ColorSetting, 5> kColorSettings = {{
    {"brightness", "Brightness", &InputSettings::brightness},
    {"contrast", "Contrast", &InputSettings::contrast},
    {"hue", "Hue", &InputSettings::hue},
    {"saturation", "Saturation", &InputSettings::saturation},
    {"sharpness", "Sharpness", &InputSettings::sharpness},
}};

}  // namespace tolvik
