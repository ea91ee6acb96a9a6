#include "camera/streams/input.h"

#include <limits>
#include <utility>

#include "host/event_documents.h"
#include "host/host_link.h"
#include "host/log.h"
#include "host/plugin_instance.h"
#include "transport/uri/stream_uri.h"
#include "util/text.h"
#include "util/xml.h"

namespace tolvik {
namespace {

int PortOrDefault(int port) {
  const bool valid = port > 0 && port <= std::numeric_limits<uint16_t>::max();
  return valid ? port : transport::kDefaultRtspPort;
}

}  // namespace

CInput::CInput(uint32_t device_number, uint32_t index, AnalyticsRules rules)
    : VelmarRTSPInput(this, device_number, index, /*context=*/0,
                      /*ignore_resolution_change=*/false),
      events_{.rules = std::move(rules)} {
  SetExpectedWidth(video_.width);
  SetExpectedHeight(video_.height);
  SetAttributes(*settings().video_schedule->FirstChildElement("Entry"), {{"Record", 1}});
  SetDisplayName("Input " + std::to_string(index + 1));
}

CInput::~CInput() {
  StopCallbacks();
  events_.motion = false;  // the host hears nothing more of an input that goes
  Restart(true);
}

int CInput::PrepareFdSets(FdSets& sets) {
  if (!enabled_ || !active_) Restart(true);
  const int highest =
      uri().host.empty() ? -1 : Supervise(sets, PluginIdentity().SecondsPerConnect());
  if (!HasClient()) EndMotion();
  // A loop with no socket to wait on skips ProcessFdSets, and an alarm would outlast its stream.
  if (highest < 0) EndUnconfirmedEvents();
  return highest;
}

bool CInput::ProcessFdSets(const FdSets& ready) {
  EndUnconfirmedEvents();
  const bool changed = VelmarRTSPInput::ProcessFdSets(ready);
  if (!HasClient()) EndMotion();
  return changed;
}

void CInput::Start(const std::string& camera_address) {
  if (!uri().host.empty() || !enabled_ || PluginIdentity().SecondsPerConnect() == 0) return;
  OpenStream(camera_address);
  Restart(false);
}

void CInput::OpenStream(const std::string& camera_address) {
  uri().scheme = "rtsp";
  uri().host = camera_address;
  uri().port = std::to_string(PortOrDefault(rtsp_port_));
  uri().transport_type = transport::TransportType::kTcp;
  uri().transport_explicit = false;
  AllowConnect();
  SetRecordMark(false);
  SetMotionMark(events_.motion);
  Log(LogLevel::kInfo, "Input(%s): Opening RTSP stream - %s.", display_name().c_str(),
      BlankControls(GetStreamUri()).c_str());
}

void CInput::Restart(bool clear_url) {
  Disconnect(true);
  EndMotion();
  // Here too, because a whole URL from the camera brings the stream back without OpenStream.
  SetMotionMark(false);
  if (clear_url) ClearUrl();
}

void CInput::ClearUrl() { uri().host.clear(); }

void CInput::SetStreamAddress(const std::string& text) {
  // The login is the one that the host configured, even when the camera's URL names another.
  const std::string user = uri().user;
  const std::string password = uri().password;
  uri().ParseStreamAddress(text);
  SetUserName(user);
  SetPassword(password);
}

std::string CInput::GetStreamUri() const { return uri().ToString(); }

void CInput::SetUserName(const std::string& name) { uri().user = name; }

void CInput::SetPassword(const std::string& password) { uri().password = password; }

void CInput::SetCameraAddress(const std::string& address) {
  if (address == camera_address_) return;
  camera_address_ = address;
  Restart(true);
}

void CInput::SetCameraPort(uint16_t port) {
  camera_port_ = port;
  Restart(true);
}

void CInput::OnTransportError(int code, const std::string& text) {
  Log(LogLevel::kInfo, "%s: Transport error %d - %s.", display_name().c_str(), code, text.c_str());
}

void CInput::OnTransportStatus(uint32_t device, uint32_t transport_type) {
  SendTransportStatus(device, static_cast<int32_t>(transport_type));
}

}  // namespace tolvik
