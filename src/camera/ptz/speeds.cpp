#include "camera/ptz/speeds.h"

#include <algorithm>
#include <cstdlib>

namespace tolvik {
namespace {

constexpr int kMaxCameraSpeed = 100;
constexpr int kMaxPanTiltSpeed = 64;
constexpr int kMaxZoomSpeed = 4;

}  // namespace

int ScaleSpeed(int speed) {
  const int amount = std::abs(std::clamp(speed, -kMaxPanTiltSpeed, kMaxPanTiltSpeed));
  const int scaled = 1 + (amount - 1) * (kMaxCameraSpeed - 1) / (kMaxPanTiltSpeed - 1);
  return speed < 0 ? -scaled : scaled;
}

int ConvertPanSpeed(int speed) { return speed == 0 ? 0 : ScaleSpeed(speed); }

int ConvertTiltSpeed(int speed) { return ConvertPanSpeed(speed); }

int ConvertZoomSpeed(int speed) {
  return std::clamp(speed, -kMaxZoomSpeed, kMaxZoomSpeed) * (kMaxCameraSpeed / kMaxZoomSpeed);
}

}  // namespace tolvik
