// The Device element of a command document: record requests, PTZ and output pulses. A command that
// lacks an attribute is skipped without a word.

#include <algorithm>
#include <limits>

#include "camera/device.h"
#include "camera/streams/input.h"
#include "host/log.h"
#include "util/numbers.h"

namespace tolvik {
namespace {

// The host writes it in single precision, with a fraction that we have no use for.
std::optional<int> PtzParameter(const TiXmlElement& input) {
  using Limits = std::numeric_limits<int>;
  const std::optional<double> value = ParseDecimalReal(TextAttribute(input, "Parm").value_or(""));
  if (!value) return std::nullopt;
  const auto single = static_cast<float>(std::clamp<double>(*value, Limits::min(), Limits::max()));
  return SaturateToInt(static_cast<int64_t>(single));
}

// What the commands that follow one of the host's alarms have in common.
struct AlarmCommand {
  int key = 0;
  bool starts = false;
  int64_t end_time = 0;  // when it does not start
};

std::optional<AlarmCommand> ParseAlarmCommand(const TiXmlElement& element) {
  const std::optional<int> action = IntAttribute(element, "Action");
  const std::optional<int> alarm = IntAttribute(element, "Alarm");
  const std::optional<int64_t> time = Int64Attribute(element, "Time");
  if (!action || !alarm || !time) return std::nullopt;
  return AlarmCommand{*action, *alarm != 0, *time};
}

}  // namespace

void CDevice::HandleCommand(const TiXmlElement& device) {
  if (const TiXmlElement* video = device.FirstChildElement("Video")) {
    for (const TiXmlElement& element : Children(*video, "Input")) {
      if (CInput* input = FindVideoInput(element)) input->ApplyRecordRequest(element);
      HandlePtzCommand(element);
    }
  }
  if (const TiXmlElement* trigger = device.FirstChildElement("Trigger")) {
    for (const TiXmlElement& output : Children(*trigger, "Output")) HandleOutputCommand(output);
  }
}

void CDevice::HandlePtzCommand(const TiXmlElement& input) {
  const std::optional<int> code = IntAttribute(input, "Opcode");
  const std::optional<int> parameter = PtzParameter(input);
  if (!code || !parameter) return;
  if (!ptz_head_.supported || !ptz_settings_.enabled) {
    return Log(LogLevel::kNotice, "%s - ptz not supported and/or enabled", log_name());
  }
  const auto opcode = static_cast<PtzOpcode>(*code);
  const std::optional<AlarmCommand> alarm = ParseAlarmCommand(input);
  if (opcode == PtzOpcode::kGotoPreset && alarm) {
    ptz_.SetAlarmPreset(alarm->key, {*parameter, alarm->starts ? 0 : alarm->end_time});
  } else {
    ptz_.ExecutePtzOpcode(opcode, *parameter);
  }
}

void CDevice::HandleOutputCommand(const TiXmlElement& output) {
  const std::optional<int> number = IntAttribute(output, "Number");
  const std::optional<AlarmCommand> pulse = ParseAlarmCommand(output);
  if (!number || !pulse || !IntAttribute(output, "Milliseconds")) return;
  if (pulse->starts) {
    outputs_.StartPulse(*number, pulse->key, /*announce=*/video_input_ != nullptr);
  } else {
    outputs_.EndPulse(*number, pulse->key, pulse->end_time);
  }
}

}  // namespace tolvik
