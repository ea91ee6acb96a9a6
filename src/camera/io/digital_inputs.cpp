#include "camera/io/digital_inputs.h"

#include "camera/cgi/parameters.h"
#include "camera/io/contacts.h"
#include "host/event_documents.h"
#include "util/concat.h"

namespace tolvik {

void DigitalInputs::SetDigitalInputCount(int count) { SetContactCount(inputs_, count, kMaxInputs); }

DigitalInput* DigitalInputs::GetDigitalInput(int index) { return FindContact(inputs_, index); }

void DigitalInputs::QueryDigitalInputTriggers() {
  for (int index = 0; index < count(); ++index) {
    queue_.QueueRequest(ListRequest("DIDO", Concat("DI.Ch", index, ".trig")));
  }
}

void DigitalInputs::OnDidoGroup(const KeyValueMap& reply) {
  for (int index = 0; index < count(); ++index) {
    const auto state = TextParameter(reply, Concat("DIDO.DI.Ch", index, ".trig"));
    if (state == "open" || state == "close") inputs_[index].closed = state == "close";
  }
}

void DigitalInputs::PollDigitalInputs(CAlertStream& stream) {
  bool reported = false;
  for (int index = 0; index < count(); ++index) {
    DigitalInput& input = inputs_[index];
    if (stream.HasNewData()) input.closed = stream.GetInputState(index);
    if (input.InAlarm() == alarm_reported_[index]) continue;

    alarm_reported_[index] = input.InAlarm();
    const int64_t time = stream.GetEventTime() != 0 ? stream.GetEventTime() : UnixSeconds();
    SendInputAlarm(device_number_, index, input.InAlarm(), {static_cast<uint64_t>(time)});
    reported = true;
  }
  if (reported) stream.ClearNewData();
}

bool DigitalInputs::Apply(const TiXmlElement& trigger) {
  SetDigitalInputCount(IntAttribute(trigger, "Inputs").value_or(0));
  bool changed = false;
  for (const TiXmlElement& element : Children(trigger, "Input")) changed |= ApplyInput(element);
  return changed;
}

bool DigitalInputs::ApplyInput(const TiXmlElement& element) {
  DigitalInput* input = GetDigitalInput(IntAttribute(element, "Number").value_or(-1));
  const std::optional<std::string_view> name = TextAttribute(element, "Name");
  const std::optional<int> normally_closed = IntAttribute(element, "NormallyClosed");
  if (!input || !name || !normally_closed) return false;

  input->name = *name;
  if (*normally_closed != 0 && *normally_closed != 1) return false;
  input->normally_closed = *normally_closed == 1;
  return true;
}

void DigitalInputs::Describe(TiXmlElement& trigger) const {
  SetAttributes(trigger, {{"Inputs", count()}});
  for (int index = 0; index < count(); ++index) {
    const DigitalInput& input = inputs_[index];
    AddElement(
        trigger, "Input",
        {{"Number", index}, {"Name", input.name}, {"NormallyClosed", input.normally_closed}});
  }
}

}  // namespace tolvik
