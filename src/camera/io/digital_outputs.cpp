#include "camera/io/digital_outputs.h"

#include <algorithm>

#include "camera/cgi/parameters.h"
#include "camera/io/contacts.h"
#include "host/event_documents.h"
#include "util/concat.h"

namespace tolvik {

void DigitalOutputs::SetDigitalOutputCount(int count) {
  SetContactCount(outputs_, count, kMaxOutputs);
}

DigitalOutput* DigitalOutputs::GetDigitalOutput(int index) { return FindContact(outputs_, index); }

void DigitalOutputs::QueryDigitalOutputs() {
  for (int index = 0; index < count(); ++index) {
    queue_.QueueRequest(ListRequest("DIDO", Concat("DO.Ch", index, ".trig")));
  }
}

void DigitalOutputs::OnDidoGroup(const KeyValueMap& reply) {
  for (int index = 0; index < count(); ++index) {
    const auto state = TextParameter(reply, Concat("DIDO.DO.Ch", index, ".trig"));
    if (state == "on" || state == "off") outputs_[index].off = state == "off";
  }
}

void DigitalOutputs::SetDigitalOutput(int index, bool off) {
  queue_.QueueCommand(UpdateRequest(Concat("DIDO.DO.Ch", index), off ? "trig=off" : "trig=on"));
}

void DigitalOutputs::StartPulse(int index, int key, bool announce) {
  DigitalOutput* output = GetDigitalOutput(index);
  if (!output) return;
  output->pulse_ends[key] = DigitalOutput::kEndUnknown;
  Switch(index, /*pulsing=*/true, announce);
}

void DigitalOutputs::EndPulse(int index, int key, int64_t end_time) {
  if (DigitalOutput* output = GetDigitalOutput(index)) output->pulse_ends[key] = end_time;
}

void DigitalOutputs::ExpirePulses(int64_t now, bool announce) {
  for (int index = 0; index < count(); ++index) {
    if (outputs_[index].AtRest()) continue;
    std::map<int, int64_t>& ends = outputs_[index].pulse_ends;
    const auto ended = std::find_if(ends.begin(), ends.end(), [now](const auto& pulse) {
      return pulse.second >= 0 && pulse.second <= now;
    });
    if (ended != ends.end()) ends.erase(ended);
    if (ends.empty()) Switch(index, /*pulsing=*/false, announce);
  }
}

void DigitalOutputs::Switch(int index, bool pulsing, bool announce) {
  DigitalOutput& output = outputs_[index];
  output.off = output.normally_low != pulsing;
  if (!announce) return;
  SetDigitalOutput(index, output.off);
  SendOutputAlarm(device_number_, index, pulsing, {TimeStamp::Now().seconds});
}

bool DigitalOutputs::Apply(const TiXmlElement& trigger) {
  SetDigitalOutputCount(IntAttribute(trigger, "Outputs").value_or(0));
  bool changed = false;
  for (const TiXmlElement& element : Children(trigger, "Output")) changed |= ApplyOutput(element);
  return changed;
}

bool DigitalOutputs::ApplyOutput(const TiXmlElement& element) {
  DigitalOutput* output = GetDigitalOutput(IntAttribute(element, "Number").value_or(-1));
  const std::optional<std::string_view> name = TextAttribute(element, "Name");
  const std::optional<int> normally_low = IntAttribute(element, "NormallyLow");
  if (!output || !name || !normally_low) return false;

  output->name = *name;
  output->normally_low = *normally_low != 0;
  return true;
}

void DigitalOutputs::Describe(TiXmlElement& trigger) const {
  SetAttributes(trigger, {{"Outputs", count()}});
  for (int index = 0; index < count(); ++index) {
    const DigitalOutput& output = outputs_[index];
    AddElement(trigger, "Output",
               {{"Number", index},
                {"Name", output.name},
                {"NormallyLow", output.normally_low},
                {"Relay", 0}});
  }
}

}  // namespace tolvik
