#include "host/event_documents.h"

#include "host/host_link.h"
#include "util/xml_document.h"

namespace tolvik {
namespace {

using Kind = ContextAddress::Kind;

TiXmlElement MakeDevice(uint32_t number) {
  TiXmlElement device("Device");
  SetAttributes(device, {{"Number", number}});
  return device;
}

TiXmlElement& AddNumbered(TiXmlElement& parent, const char* name, uint32_t number) {
  return AddElement(parent, name, {{"Number", number}});
}

TiXmlElement& AddEncoder(TiXmlElement& parent) {
  return AddNumbered(AddElement(parent, "Codec"), "Encoder", 0);
}

TiXmlElement& AddVideoInput(TiXmlElement& device, uint32_t input) {
  return AddNumbered(AddElement(device, "Video"), "Input", input);
}

// The host reads Time as a signed 32-bit number.
void SetState(TiXmlElement& element, const char* name, bool state, TimeStamp time) {
  SetAttributes(element, {{name, state},
                          {"Time", static_cast<int32_t>(time.seconds)},
                          {"Milliseconds", time.milliseconds}});
}

// The element that a connection report about `address` goes on.
TiXmlElement& AddConnection(TiXmlElement& device, const ContextAddress& address) {
  if (address.kind == Kind::kDevice) return device;
  const bool in_context = address.kind != Kind::kChannel && address.context != 0;
  TiXmlElement& parent = in_context ? AddNumbered(device, "Context", address.context) : device;
  return AddNumbered(AddEncoder(parent), "Channel", address.channel);
}

void SendProtocolStatus(uint32_t number, const char* name, int32_t status) {
  TiXmlElement device = MakeDevice(number);
  SetAttributes(device, {{name, status}, {"Status", 0}});
  SendDeviceStatusDocument(device);
}

void SendInSection(const char* section, const TiXmlElement& device) {
  XmlDocument document;
  AddElement(StartHostDocument(document), section, {{"ID", ModuleId()}}).InsertEndChild(device);
  SendXmlDocument(document, EventClass::kStatusDocument);
}

TimeStamp CurrentSecond() { return {.seconds = static_cast<uint64_t>(UnixSeconds())}; }

}  // namespace

TiXmlElement& StartHostDocument(XmlDocument& document, XmlAttributes root_attributes) {
  document.InsertEndChild(TiXmlDeclaration());
  return AddElement(document, kRootElement, root_attributes);
}

void SendDeviceStatusDocument(const TiXmlElement& device) { SendInSection("Devices", device); }

void SendDeviceConnected(const ContextAddress& address, ConnectionReport report, bool connected,
                         int32_t status, TimeStamp time) {
  TiXmlElement element = MakeDevice(address.device);
  TiXmlElement& connection = AddConnection(element, address);
  if (report != ConnectionReport::kStatusOnly) SetState(connection, "Connected", connected, time);
  if (report != ConnectionReport::kStateOnly) SetAttributes(connection, {{"Status", status}});
  SendDeviceStatusDocument(element);
}

void SendDeviceConnectionState(const ContextAddress& address, int32_t status, bool connected) {
  SendDeviceConnected(address, ConnectionReport::kStateAndStatus, connected, status,
                      CurrentSecond());
}

void SendDeviceStatus(const ContextAddress& address, int32_t status) {
  SendDeviceConnected(address, ConnectionReport::kStatusOnly, false, status, CurrentSecond());
}

void SendChannelConnected(uint32_t device, uint32_t channel, bool connected, TimeStamp time) {
  SendChannelConnectedWithContext(device, channel, 0, connected, time);
}

void SendChannelConnectedWithContext(uint32_t device, uint32_t channel, uint32_t context,
                                     bool connected, TimeStamp time) {
  SendDeviceConnected({Kind::kChannelInContext, device, channel, context},
                      ConnectionReport::kStateOnly, connected, 0, time);
}

void SendAudioChannelConnected(uint32_t device, uint32_t channel, bool connected, TimeStamp time) {
  TiXmlElement element = MakeDevice(device);
  SetState(AddNumbered(AddEncoder(element), "AudioChannel", channel), "Connected", connected, time);
  SendDeviceStatusDocument(element);
}

void SendHttpStatus(uint32_t device, int32_t status) {
  SendProtocolStatus(device, "HttpStatus", status);
}

void SendTransportStatus(uint32_t device, int32_t status) {
  SendProtocolStatus(device, "TransportStatus", status);
}

void SendMotionEvent(uint32_t device, uint32_t input, bool motion, TimeStamp time) {
  SendMotionEventWithContext(device, input, 0, motion, time);
}

void SendMotionEventWithContext(uint32_t device, uint32_t input, uint32_t context, bool motion,
                                TimeStamp time) {
  TiXmlElement element = MakeDevice(device);
  TiXmlElement& video_input = AddVideoInput(element, input);
  SetState(video_input, "Motion", motion, time);
  SetAttributes(video_input, {{"Context", context}});
  SendDeviceStatusDocument(element);
}

void SendVideoLossEvent(uint32_t device, uint32_t input, bool loss, TimeStamp time) {
  TiXmlElement element = MakeDevice(device);
  SetState(AddVideoInput(element, input), "Loss", loss, time);
  SendDeviceStatusDocument(element);
}

void SendAlarm(TriggerKind kind, uint32_t device, uint32_t number, bool alarm, TimeStamp time) {
  TiXmlElement element = MakeDevice(device);
  const char* name = kind == TriggerKind::kInput ? "Input" : "Output";
  SetState(AddNumbered(AddElement(element, "Trigger"), name, number), "Alarm", alarm, time);
  SendDeviceStatusDocument(element);
}

void SendInputAlarm(uint32_t device, uint32_t input, bool alarm, TimeStamp time) {
  SendAlarm(TriggerKind::kInput, device, input, alarm, time);
}

void SendOutputAlarm(uint32_t device, uint32_t output, bool alarm, TimeStamp time) {
  SendAlarm(TriggerKind::kOutput, device, output, alarm, time);
}

void SendAnalyticsRuleAlarm(uint32_t device, uint32_t input, uint32_t rule, bool alarm,
                            TimeStamp time) {
  TiXmlElement element = MakeDevice(device);
  SetState(AddElement(AddNumbered(element, "Input", input), "Rule", {{"ID", rule}}), "Alarm", alarm,
           time);
  SendInSection("Analytics", element);
}

void SendAuxCommands(uint32_t device, uint32_t input,
                     const std::vector<std::pair<std::string, std::string>>& commands) {
  TiXmlElement element = MakeDevice(device);
  TiXmlElement& list = AddElement(AddElement(element, "PTZ"), "AuxCommands", {{"Input", input}});
  for (const auto& [name, value] : commands) {
    AddElement(list, "AuxCommand", {{"Name", name}, {"Value", value}});
  }
  SendDeviceStatusDocument(element);
}

}  // namespace tolvik
