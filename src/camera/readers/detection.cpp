// The readers of the camera's motion zones and analytics rules.

#include <algorithm>

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "camera/streams/input.h"
#include "util/concat.h"

namespace tolvik {
namespace {

// The rules may lie anywhere among these, whatever their number.
constexpr uint32_t kRuleSlots = 14;

// Makes the zone the bounding box of points such as "10:20,30:40".
void ParseRangeList(std::string_view points, MotionZone& zone) {
  zone.left = zone.top = kMaxCameraUnit;
  zone.right = zone.bottom = 0;
  for (const std::string_view text : SplitString(points, ',')) {
    const std::optional<NumberPair> point = ParseNumberPair(text, ':');
    if (!point) continue;
    zone.left = std::min(zone.left, point->first);
    zone.right = std::max(zone.right, point->first);
    zone.top = std::min(zone.top, point->last);
    zone.bottom = std::max(zone.bottom, point->last);
  }
}

void ReadZone(const KeyValueMap& reply, int index, CInput& input) {
  const std::string prefix = Concat("MD.Ch0.Z", index, ".");
  MotionZone zone;
  if (TextParameter(reply, prefix + "enable") != "yes" || !input.GetZone(index, zone)) return;
  zone.enabled = true;
  if (const auto points = TextParameter(reply, prefix + "position")) ParseRangeList(*points, zone);
  zone.sensitivity = IntParameter(reply, prefix + "sensitivity").value_or(zone.sensitivity);
  zone.object_size = IntParameter(reply, prefix + "objectsize").value_or(zone.object_size);
  input.SetZone(index, zone);
}

AnalyticsRules ReadRules(const KeyValueMap& reply) {
  AnalyticsRules rules;
  const int count = IntParameter(reply, "VCA.Ch0.nbrofrule").value_or(0);
  for (uint32_t id = 0; count >= 1 && id < kRuleSlots; ++id) {
    const std::string prefix = Concat("VCA.Ch0.Rl", id, ".");
    const std::string name(TextParameter(reply, prefix + "name").value_or(""));
    const std::string type(TextParameter(reply, prefix + "type").value_or(""));
    if (!name.empty() && !type.empty()) rules.try_emplace(id, AnalyticsRule{name, type});
  }
  if (TextParameter(reply, "VCA.Ch0.Tp.enable") == "yes") {
    rules.try_emplace(count, AnalyticsRule{kTamperRule, kTamperRule});
  }
  return rules;
}

}  // namespace

void CDevice::OnMotionGroup(const KeyValueMap& reply) {
  ForceSettings(reply, "MD", {{"enable", "yes"}});
  const auto reported = IntParameter(reply, "MD.Ch0.nbrofzone");
  if (!reported || !video_input_) return;

  const int count = std::clamp(*reported, 0, CInput::kMaxZones);
  video_input_->SetReportedZoneCount(count);
  if (count == 0) return;
  video_input_->SetZoneCount(count);
  for (int index = 0; index < count; ++index) ReadZone(reply, index, *video_input_);
  NoteChange();
}

void CDevice::OnVcaGroup(const KeyValueMap& reply) {
  ClearAnalyticsRules();
  if (query_.discovery) return DiscoverAnalytics(reply);
  if (!analytics_.enabled) return;
  analytics_.rules = ReadRules(reply);
  if (video_input_) video_input_->SetAnalyticsRules(analytics_.rules);
}

// The rules are listed behind the rest of the initial query, so they come after discovery.
void CDevice::DiscoverAnalytics(const KeyValueMap& reply) {
  const auto enable = TextParameter(reply, "VCA.Ch0.enable");
  if (!enable) return;
  queue_.pending_groups().RemovePendingRequest("VCA");
  analytics_.enabled = enable == "yes";

  const auto count = IntParameter(reply, "VCA.Ch0.nbrofrule");
  if (!analytics_.enabled || !count) return;
  QueueRequest(AnalyticsListRequest(*count >= 1 ? "Ch0.Rl*,VCA.Ch0.nbrofrule,VCA.Ch0.Tp.enable"
                                                : "Ch0.Tp.enable"));
}

}  // namespace tolvik
