// The small XML documents that tell the host of connections, motion, alarms and analytics events.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "util/clock.h"
#include "util/xml.h"

namespace tolvik {

class XmlDocument;

inline constexpr const char* kRootElement = "Ostra";

// Starts any document for the host: the declaration and the root element, which is returned.
TiXmlElement& StartHostDocument(XmlDocument& document, XmlAttributes root_attributes = {});

// Names the stream whose connection is reported.
struct ContextAddress {
  enum class Kind : uint32_t { kDevice = 0, kChannel = 1, kChannelInContext = 2 };

  Kind kind = Kind::kDevice;
  uint32_t device = 0;
  uint32_t channel = 0;
  uint32_t context = 0;
};

enum class ConnectionReport : uint32_t { kStateAndStatus = 0, kStatusOnly = 1, kStateOnly = 2 };
enum class TriggerKind { kInput, kOutput };

// Sends a copy of `device` inside Ostra/Devices.
void SendDeviceStatusDocument(const TiXmlElement& device);

// Connections. A status may be a negative network error.

void SendDeviceConnected(const ContextAddress& address, ConnectionReport report, bool connected,
                         int32_t status, TimeStamp time);
void SendDeviceConnectionState(const ContextAddress& address, int32_t status, bool connected);
void SendDeviceStatus(const ContextAddress& address, int32_t status);
void SendChannelConnected(uint32_t device, uint32_t channel, bool connected, TimeStamp time);
void SendChannelConnectedWithContext(uint32_t device, uint32_t channel, uint32_t context,
                                     bool connected, TimeStamp time);
void SendAudioChannelConnected(uint32_t device, uint32_t channel, bool connected, TimeStamp time);
void SendHttpStatus(uint32_t device, int32_t status);
void SendTransportStatus(uint32_t device, int32_t status);

// Events.

void SendMotionEvent(uint32_t device, uint32_t input, bool motion, TimeStamp time);
void SendMotionEventWithContext(uint32_t device, uint32_t input, uint32_t context, bool motion,
                                TimeStamp time);
void SendVideoLossEvent(uint32_t device, uint32_t input, bool loss, TimeStamp time);
void SendAlarm(TriggerKind kind, uint32_t device, uint32_t number, bool alarm, TimeStamp time);
void SendInputAlarm(uint32_t device, uint32_t input, bool alarm, TimeStamp time);
void SendOutputAlarm(uint32_t device, uint32_t output, bool alarm, TimeStamp time);
void SendAnalyticsRuleAlarm(uint32_t device, uint32_t input, uint32_t rule, bool alarm,
                            TimeStamp time);

// `commands` holds pairs of name and value.
void SendAuxCommands(uint32_t device, uint32_t input,
                     const std::vector<std::pair<std::string, std::string>>& commands);

}  // namespace tolvik
