#include "camera/scripted_camera.h"

#include <sys/socket.h>

#include <sstream>
#include <utility>

#include "util/concat.h"
#include "util/numbers.h"

namespace tolvik::test {
namespace {

std::string List(const KeyValueMap& table, std::string_view patterns) {
  std::string lines;
  while (!patterns.empty()) {
    std::string_view pattern = TakeUntil(patterns, ',');
    const bool wildcard = pattern.ends_with('*');
    if (wildcard) pattern.remove_suffix(1);
    for (const auto& [name, value] : table) {
      if (wildcard ? StartsWithIgnoringCase(name, pattern) : EqualsIgnoringCase(name, pattern)) {
        lines += Concat(name, "=", value, "\r\n");
      }
    }
  }
  return lines;
}

void Update(KeyValueMap& table, std::string_view text) {
  std::string group(TakeUntil(text, '&'));
  if (group.starts_with("MD.CH")) group[4] = 'h';
  while (!text.empty()) {
    std::string_view value = TakeUntil(text, '&');
    const std::string_view name = TakeUntil(value, '=');
    table[Concat(group, ".", name)] = value;
  }
}

bool RemovePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string ChunkedReply(std::string_view body, std::string_view status) {
  std::ostringstream reply;
  reply << "HTTP/1.1 " << status << "\r\nTransfer-Encoding: chunked\r\n\r\n"
        << std::hex << body.size() << "\r\n"
        << body << "\r\n0\r\n\r\n";
  return reply.str();
}

ScriptedCamera::ScriptedCamera() {
  parameters = {
      {"AudioIn.Ch0.adc.codec", "ulaw"},
      {"AudioIn.Ch0.adc.frequency", "8000"},
      {"AudioIn.Ch0.enable", "yes"},
      {"AudioIn.nbrofchannel", "1"},
      {"AudioOut.Ch0.enable", "yes"},
      {"AudioOut.nbrofchannel", "1"},
      {"BITXT.Ch0.St0.enable", "yes"},
      {"Brand.brand", "Rerozizo"},
      {"Brand.prodshortname", "BOX100"},
      {"DIDO.DI.Ch0.trig", "close"},
      {"DIDO.DI.Ch1.trig", "close"},
      {"DIDO.DO.Ch0.trig", "off"},
      {"Event.Notify.tcp.listenport", std::to_string(event_port.port())},
      {"MD.Ch0.nbrofzone", "2"},
      {"MD.enable", "yes"},
      {"Network.dns0", "192.0.2.53"},
      {"Network.eth0.mac", "02:00:00:00:00:01"},
      {"Server.RTSP.S0.Unicast.RTP0.includeaudio", "yes"},
      {"Server.RTSP.S0.Unicast.RTP0.includemeta", "yes"},
      {"Server.RTSP.S0.Unicast.RTP0.url", "stream"},
      {"Server.RTSP.S0.port", std::to_string(rtsp_port.port())},
      {"System.DateTime.NTP.nbrofserver", "1"},
      {"System.DateTime.NTP.s0", kLoopback},
      {"System.DateTime.TZ.name", "UTC"},
      {"System.DateTime.syncsource", "ntp"},
      {"System.Info.nbrofdi", "2"},
      {"System.Info.nbrofdo", "1"},
      {"System.Info.nbrofvideoin", "1"},
      {"System.Info.option.ptzcam", "none"},
      {"System.Status.VideoIn.Ch0.standard", "PAL"},
      {"UART.nbrofchannel", "1"},
      {"VCA.Ch0.enable", "no"},
      {"Version.firmware", "1.2.3"},
      {"Version.hardware", "DM365"},
      {"VideoCodec.Ch0.St0.h264.maxfps", "60"},
      {"VideoCodec.Ch0.St0.h264.qvalue", "128"},
      {"VideoCodec.Ch0.St0.h264.resolution", "cif"},
      {"VideoCodec.Ch0.St0.mjpeg.maxfps", "10"},
      {"VideoCodec.Ch0.St0.mjpeg.quality", "63"},
      {"VideoCodec.Ch0.St0.mjpeg.resolution", "qcif"},
      {"VideoCodec.Ch0.St0.standard", "h264"},
      {"VideoIn.Ch0.color.brightness", "255"},
      {"VideoIn.Ch0.color.contrast", "128"},
      {"VideoIn.Ch0.color.hue", "51"},
      {"VideoIn.Ch0.color.saturation", "1"},
      {"VideoIn.Ch0.color.sharpness", "204"},
  };
  offers = {
      {"VideoCodec.Ch0.St0.h264.maxfps", "s_range|int|0|25"},
      {"VideoCodec.Ch0.St0.h264.resolution", "s_select|cif,4cif"},
      {"VideoCodec.Ch0.St0.mjpeg.maxfps", "s_range|int|1|15"},
      {"VideoCodec.Ch0.St0.mjpeg.resolution", "s_select|qcif"},
      {"VideoCodec.Ch0.St0.standard", "s_select|mjpeg,h264"},
  };
}

void ScriptedCamera::Serve() {
  if (UniqueFd next{::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC)}) {
    connection_ = std::move(next);
    received_.clear();
  }
  received_ += ReceiveAvailable(connection_.get());
  const size_t header_end = received_.find("\r\n\r\n");
  if (header_end == std::string::npos) return;
  const std::string body = received_.substr(header_end + 4);
  const std::string length = received_.substr(received_.find("Content-Length:") + 15);
  if (std::ssize(body) < DecimalOrZero(length)) return;

  last_request = std::exchange(received_, "");
  bodies.push_back(body);
  const Fate fate = Answer(body);
  SendAll(connection_.get(), fate.reply);
  if (fate.kind == Fate::kSendAndHold) held_ = std::move(connection_);
  if (fate.kind == Fate::kReset) ResetConnection(connection_);
  connection_.Reset();
}

ScriptedCamera::Fate ScriptedCamera::Answer(std::string_view body) {
  for (auto entry = fates_.begin(); entry != fates_.end(); ++entry) {
    if (Contains(body, entry->first)) return fates_.extract(entry).mapped();
  }
  if (RemovePrefix(body, "action=list&group=")) {
    return {.reply = ChunkedReply(List(parameters, body))};
  }
  if (RemovePrefix(body, "action=query&group=")) return {.reply = ChunkedReply(List(offers, body))};
  if (RemovePrefix(body, "action=update&group=")) {
    if (takes_updates) Update(parameters, body);
    return {.reply = ChunkedReply("#200|OK|update\r\n")};
  }
  return {.reply = body == "query=ptzinfo" ? "HTTP/1.1 200 OK\r\n\r\nptzid=2\r\n"
                                           : "HTTP/1.1 200 OK\r\n\r\n#200|OK|ptz\r\n"};
}

}  // namespace tolvik::test
