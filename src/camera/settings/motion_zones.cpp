// The Motion children of the host's Channel element, which replace all of the camera's zones.

#include <algorithm>

#include "camera/device.h"
#include "camera/streams/input.h"
#include "camera/video/scales.h"
#include "util/concat.h"

namespace tolvik {
namespace {

// Updates spell the channel "CH", although the camera's replies spell it "Ch".
std::string ZoneGroup(uint32_t channel, int zone) { return Concat("MD.CH", channel, ".Z", zone); }

// Empty when an attribute is missing.
std::optional<MotionZone> ParseZone(const TiXmlElement& motion, int index) {
  const std::optional<int> left = IntAttribute(motion, "Left");
  const std::optional<int> right = IntAttribute(motion, "Right");
  const std::optional<int> top = IntAttribute(motion, "Top");
  const std::optional<int> bottom = IntAttribute(motion, "Bottom");
  const std::optional<int> sensitivity = IntAttribute(motion, "Sensitivity");
  const std::optional<int> percentage = IntAttribute(motion, "Percentage");
  if (!left || !right || !top || !bottom || !sensitivity || !percentage) return std::nullopt;
  return MotionZone{.left = *left,
                    .right = std::min(*right, kMaxCameraUnit),
                    .top = *top,
                    .bottom = std::min(*bottom, kMaxCameraUnit),
                    .sensitivity = SensitivityToCamera(*sensitivity),
                    .object_size = PercentToCamera(*percentage),
                    .enabled = true,
                    .index = index};
}

void ResetZones(CInput& input) {
  for (int index = 0; index < input.GetReportedZoneCount(); ++index) {
    MotionZone zone;
    if (input.GetZone(index, zone)) input.SetZone(index, {.name = zone.name, .index = zone.index});
  }
}

}  // namespace

void CDevice::ApplyMotionZones(CInput& input, const TiXmlElement& channel) {
  if (!channel.FirstChildElement("Motion") || input.GetWidth() == 0 || input.GetHeight() == 0) {
    return;
  }
  ResetZones(input);
  int count = 0;
  for (const TiXmlElement& motion : Children(channel, "Motion")) {
    std::optional<MotionZone> zone = ParseZone(motion, count);
    if (!zone) break;
    if (MotionZone old; input.GetZone(count, old)) {
      zone->name = old.name;
      input.SetZone(count, *zone);
      SetMotionZone(*zone, input.channel());
    }
    ++count;
  }
  if (query_.discovery) return;
  UpdateMotionZones(count, input.GetReportedZoneCount(), input.channel());
  QueueRequest(ListRequest("MD", "*"));
}

void CDevice::SetMotionZone(const MotionZone& zone, uint32_t channel) {
  const std::string corners =  // clockwise from the top left
      Concat(zone.left, ":", zone.top, ",", zone.right, ":", zone.top, ",",  //
             zone.right, ":", zone.bottom, ",", zone.left, ":", zone.bottom);
  QueueRequest(UpdateRequest(ZoneGroup(channel, zone.index),
                             Concat("enable=", zone.enabled ? "yes" : "no", "&position=", corners,
                                    "&sensitivity=", zone.sensitivity,
                                    "&objectsize=", zone.object_size == 0 ? 1 : zone.object_size)));
}

// Switches off the zones from `from` up to, but without, `to`.
void CDevice::UpdateMotionZones(int from, int to, uint32_t channel) {
  for (int zone = from; zone < to; ++zone) {
    QueueRequest(UpdateRequest(ZoneGroup(channel, zone), "enable=no"));
  }
}

}  // namespace tolvik
