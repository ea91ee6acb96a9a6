// The settings of CInput that do more than store a value.

#include <algorithm>

#include "camera/streams/input.h"

namespace tolvik {
namespace {

constexpr size_t kMaxZoneNameLength = 249;

// The camera takes no object size of 0.
MotionZone Normalized(MotionZone zone) {
  if (zone.object_size == 0) zone.object_size = 1;
  zone.name.resize(std::min(zone.name.size(), kMaxZoneNameLength));
  return zone;
}

}  // namespace

void CInput::SetCodecType(int type) {
  if (connected()) Restart(true);
  video_.codec_type = type;
}

void CInput::SetWidth(int width) {
  video_.width = width;
  SetExpectedWidth(width);
}

void CInput::SetHeight(int height) {
  video_.height = height;
  SetExpectedHeight(height);
}

void CInput::SetMaskWindowScaled(const MaskWindow& pixels) {
  mask_.window = ScaleToCameraUnits(pixels, mask_.reference_width, mask_.reference_height)
                     .value_or(mask_.window);
}

void CInput::SetReportedZoneCount(int count) { reported_zone_count_ = std::min(count, kMaxZones); }

void CInput::SetZoneCount(int count) {
  ClearZones();
  for (int index = 0; index < std::min(count, kMaxZones); ++index) {
    zones_.push_back({.name = "Zone" + std::to_string(index + 1), .index = index});
  }
}

bool CInput::HasZone(int index) const { return index >= 0 && index < std::ssize(zones_); }

bool CInput::GetZone(int index, MotionZone& zone) const {
  if (!HasZone(index)) return false;
  zone = Normalized(zones_[index]);
  return true;
}

void CInput::SetZone(int index, const MotionZone& zone) {
  if (HasZone(index)) zones_[index] = Normalized(zone);
}

}  // namespace tolvik
