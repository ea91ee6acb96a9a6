// The readers of the camera's network, clock, audio input, RTSP server and event-notify port. They
// also force the settings that the plug-in depends on.

#include <limits>
#include <utility>

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "camera/streams/audio_format.h"
#include "camera/streams/input.h"
#include "host/log.h"

namespace tolvik {
namespace {

uint32_t AudioCoding(std::string_view codec) {
  if (codec == "pcm8") return kAudioPcm8;
  if (codec == "pcm16") return kAudioPcm16;
  if (codec == "alaw") return kAudioALaw;
  return codec == "ulaw" ? kAudioMuLaw : 0;
}

uint32_t ReadAudioFormat(const KeyValueMap& reply) {
  uint32_t format = AudioCoding(TextParameter(reply, "AudioIn.Ch0.adc.codec").value_or(""));
  if (const auto frequency = IntParameter(reply, "AudioIn.Ch0.adc.frequency")) {
    format |= *frequency == 8000 ? kAudio8000Hz : kAudioOtherRate;
  }
  return format;
}

}  // namespace

void CDevice::OnNetworkGroup(const KeyValueMap& reply) {
  if (const auto mac = TextParameter(reply, "Network.eth0.mac")) model_.mac_address = *mac;
  const auto dns = TextParameter(reply, "Network.dns0");
  if (dns == "" || dns == "0.0.0.0") QueueRequest(UpdateRequest("Network", "dns0=8.8.8.8"));
}

void CDevice::OnDateTimeGroup(const KeyValueMap& reply) {
  if (IntParameter(reply, "System.DateTime.NTP.nbrofserver").value_or(0) < 1) return;
  ForceSettings(reply, "System.DateTime", {{"syncsource", "ntp"}});
  ForceSettings(reply, "System.DateTime.TZ", {{"name", "UTC"}});
  const auto server = TextParameter(reply, "System.DateTime.NTP.s0");
  time_server_ = server.value_or("");
  if (server) SyncTime();
}

void CDevice::OnAudioInGroup(const KeyValueMap& reply) {
  const auto channels = IntParameter(reply, "AudioIn.nbrofchannel");
  if (!channels) return;
  audio_in_ = *channels >= 1 ? AudioIn{true, ReadAudioFormat(reply)} : AudioIn{};
  if (audio_in_.format & kAudioOtherRate) AskFor8000Hz();

  const auto enable = TextParameter(reply, "AudioIn.Ch0.enable");
  if (enable && video_input_) video_input_->SetAudioWanted(enable == "yes");
}

// Only once: the list leads back here, and a camera that refuses would keep the queue from ever
// draining.
void CDevice::AskFor8000Hz() {
  if (std::exchange(query_.asked_for_8000_hz, true)) return;
  QueueRequest(UpdateRequest("AudioIn.Ch0.adc", "frequency=8000"));
  QueueRequest(ListRequest("AudioIn", "*"));
  QueueRequest(ListRequest("AudioOut", "*"));
}

void CDevice::OnServerGroup(const KeyValueMap& reply) {
  const auto port = IntParameter(reply, "Server.RTSP.S0.port");
  if (port && video_input_) video_input_->SetRtspPort(*port);
}

void CDevice::OnRtpGroup(const KeyValueMap& reply) {
  const std::string group = "Server.RTSP.S0.Unicast.RTP0";
  ForceSettings(reply, group, {{"includeaudio", "yes"}, {"includemeta", "yes"}});

  const auto url = TextParameter(reply, group + ".url");
  if (!url || !video_input_) return;
  if (url->empty()) {
    Log(LogLevel::kNotice, "%s - Device returned an empty url\n", log_name());
    session_.DropQueuedRequests();
    QueryAllGroups();
  } else {
    video_input_->SetStreamAddress(std::string(*url));
  }
}

// A connection to the same port is kept: closing it would lose what the camera has written to it.
// A port that no connection can have leaves the one that the stream has.
void CDevice::OnEventGroup(const KeyValueMap& reply) {
  const auto value = IntParameter(reply, "Event.Notify.tcp.listenport");
  if (!value || inputs_.count() == 0) return;
  const bool valid = *value >= 1 && *value <= std::numeric_limits<uint16_t>::max();
  const uint16_t port = valid ? static_cast<uint16_t>(*value) : alert_stream_.port();
  if (alert_stream_.is_open() && port == alert_stream_.port()) return;
  alert_stream_.SetPort(port);
  alert_stream_.Close(/*reconnect_now=*/true);
}

}  // namespace tolvik
