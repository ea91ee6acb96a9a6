// How CInput turns the messages of the metadata track into motion events and analytics alarms.

#include <algorithm>
#include <limits>

#include "camera/streams/input.h"
#include "host/event_documents.h"
#include "host/log.h"
#include "util/text.h"

namespace tolvik {
namespace {

// The camera repeats an analytics event for as long as it lasts and sends motion messages all the
// time, so these serve as the clock by which an event runs out.
constexpr uint32_t kMotionMessagesToEndEvents = 5;

}  // namespace

void CInput::OnMetadata(ByteView chunk, TimeStamp time) {
  const std::optional<MetadataMessage> message = events_.assembler.Add(chunk);
  if (!message) return;
  if (message->type == MetadataType::kMotion) {
    if (const auto motion = ParseMotionPayload(message->payload)) OnMotion(*motion, time);
  } else if (message->type == MetadataType::kAnalytics && !events_.rules.empty()) {
    for (const auto& event : ParseAnalyticsMessage(message->bytes)) OnAnalyticsEvent(event);
  }
}

void CInput::OnMotion(bool motion, TimeStamp time) {
  if (motion != events_.motion) {
    events_.motion = motion;
    SetMotionMark(motion);
    SendMotionEvent(device_number(), channel(), motion, time);
  }
  if (++events_.motion_messages == std::numeric_limits<uint32_t>::max()) {
    events_.motion_messages = 0;
  }
}

void CInput::OnAnalyticsEvent(const AnalyticsEvent& event) {
  for (auto& [id, rule] : events_.rules) {
    if (rule.name != event.rule_name) continue;
    if (event.kind == AnalyticsEvent::Kind::kTamper) {
      Log(LogLevel::kTrace, "%s - Analytics Tampering Event detected\n", display_name().c_str());
      SendRuleAlarm(id, true);
      SendRuleAlarm(id, false);
      continue;
    }
    events_.motion_messages = 0;
    if (rule.active) continue;
    Log(LogLevel::kTrace, "%s - Analytics Event Started. name = %s \n", display_name().c_str(),
        BlankControls(rule.name).c_str());
    rule.active = true;
    SendRuleAlarm(id, true);
  }
}

// Without its stream the host would show the motion until a new connection brought news of it.
void CInput::EndMotion() {
  if (!events_.motion) return;
  events_.motion = false;
  SetMotionMark(false);
  SendMotionEvent(device_number(), channel(), false, TimeStamp::Now());
}

bool CInput::IsAnyAnalyticsEventActive() const {
  return std::any_of(events_.rules.begin(), events_.rules.end(),
                     [](const auto& entry) { return entry.second.active; });
}

void CInput::EndUnconfirmedEvents() {
  const bool stream_down = !HasClient() || !connect_allowed();
  const bool ran_out = events_.motion_messages >= kMotionMessagesToEndEvents;
  if ((stream_down || ran_out) && IsAnyAnalyticsEventActive()) EndAllAnalyticsEvents();
}

void CInput::EndAllAnalyticsEvents() {
  for (auto& [id, rule] : events_.rules) {
    rule.active = false;
    SendRuleAlarm(id, false);
  }
  Log(LogLevel::kTrace, "%s - ALL Analytics Events have ENDED. \n", display_name().c_str());
}

void CInput::SendRuleAlarm(uint32_t rule, bool alarm) const {
  SendAnalyticsRuleAlarm(device_number(), channel(), rule, alarm,
                         {.seconds = TimeStamp::Now().seconds});
}

}  // namespace tolvik
