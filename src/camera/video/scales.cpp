#include "camera/video/scales.h"

#include <algorithm>
#include <cstdint>

namespace tolvik {
namespace {

constexpr int kFullPercent = 100;
constexpr int kFullCameraValue = 255;
constexpr int kExactPercentStep = 20;  // its multiples convert without a remainder

}  // namespace

int PercentToCamera(int percent) {
  return std::clamp(percent, 0, kFullPercent) * kFullCameraValue / kFullPercent;
}

int CameraToPercent(int value) {
  return static_cast<int>(int64_t{value} * kFullPercent / kFullCameraValue);
}

int SensitivityToCamera(int percent) {
  return PercentToCamera(kFullPercent - std::clamp(percent, 0, kFullPercent));
}

int SensitivityToHost(int sensitivity) {
  const int percent = kFullPercent - std::max(CameraToPercent(sensitivity), 0);
  return percent % kExactPercentStep == 0 ? percent : percent - 1;
}

int ObjectSizeToHost(int object_size) {
  const int percent = CameraToPercent(object_size);
  if (percent <= 1) return 1;
  return percent % kExactPercentStep == 0 ? percent : percent + 1;
}

}  // namespace tolvik
