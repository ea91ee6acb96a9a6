// The readers of what the camera is: its parts, its model and whether it has a PTZ head.

#include <algorithm>
#include <array>

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "camera/oem_brands.h"
#include "camera/streams/input.h"
#include "host/log.h"

namespace tolvik {
namespace {

constexpr std::array<std::string_view, 4> kPtzProtocols = {"probe", "pelco-d", "SPEED", "tbt"};
// These have a head that they do not report.
constexpr std::array<std::string_view, 8> kPtzModels = {"DIZ5500", "RAZ5510", "RER4100", "VAZ4500",
                                                        "RIZ4100", "RAV4000", "DAZ1000", "VIR110"};

template <size_t kSize>
bool IsOneOf(std::string_view text, const std::array<std::string_view, kSize>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

int AudioBufferSamples(Family family) { return family == Family::kVozOza ? 1000 : 768; }

}  // namespace

void CDevice::OnSystemInfoGroup(const KeyValueMap& reply) {
  if (const auto count = IntParameter(reply, "System.Info.nbrofvideoin")) {
    SetVideoInputCount(*count);
  }
  if (query_.credentials_pending) HandOverCredentials();
  if (const auto count = IntParameter(reply, "System.Info.nbrofdi")) {
    inputs_.SetDigitalInputCount(*count);
    inputs_.QueryDigitalInputTriggers();
  }
  if (const auto count = IntParameter(reply, "System.Info.nbrofdo")) {
    outputs_.SetDigitalOutputCount(*count);
    outputs_.QueryDigitalOutputs();
  }
  ReadPtzProtocol(reply);
}

void CDevice::HandOverCredentials() {
  if (video_input_) {
    video_input_->ClearUrl();
    video_input_->SetUserName(login_.user_name);
    video_input_->SetPassword(login_.password);
    query_.credentials_pending = false;
  }
  alert_stream_.SetHost(endpoint_.address);
  alert_stream_.SetCredentials(endpoint_.credentials);
  QueueRequest(UpdateRequest("Event.Notify.tcp", "enable=yes"));
}

void CDevice::ReadPtzProtocol(const KeyValueMap& reply) {
  const auto protocol = TextParameter(reply, "System.Info.option.ptzcam");
  if (!protocol) return;
  ptz_head_.protocol = *protocol;
  if (IsOneOf(*protocol, kPtzProtocols)) {
    ptz_head_.supported = true;
  } else if (protocol == "none") {
    const auto uart = TextParameter(reply, "System.Info.option.uart2");
    if (uart) ptz_head_.supported = uart == "probe";
  } else if (protocol == "unknown") {
    Log(LogLevel::kNotice, "%s - Unknown device", log_name());
  }
}

void CDevice::OnSystemStatusGroup(const KeyValueMap& reply) {
  if (const auto standard = TextParameter(reply, "System.Status.VideoIn.Ch0.standard")) {
    model_.video_standard = Contains(*standard, "CMOS") ? "CMOS" : *standard;
  }
}

void CDevice::OnVersionGroup(const KeyValueMap& reply) {
  if (const auto firmware = TextParameter(reply, "Version.firmware")) model_.firmware = *firmware;

  auto hardware = TextParameter(reply, "Version.hardware");
  if (!hardware) hardware = TextParameter(reply, "version.hardware");
  if (!hardware) return;
  model_.family = Contains(*hardware, "DMVA2") ? Family::kVozOza : Family::kZidIzo;
  if (video_input_) video_input_->SetAudioBufferSamples(AudioBufferSamples(model_.family));
}

void CDevice::OnBrandName(const KeyValueMap& reply) {
  const auto brand = TextParameter(reply, "Brand.brand");
  if (brand && IsOneOf(*brand, kOemBrands)) model_.oem_brand = *brand;
}

void CDevice::OnBrandGroup(const KeyValueMap& reply) {
  const auto name = TextParameter(reply, "Brand.prodshortname");
  if (!name) return;
  model_.name = *name;
  if (ptz_head_.protocol == "none") DetectPtzSupport();
}

void CDevice::DetectPtzSupport() {
  if (model_.family == Family::kZidIzo && IsOneOf(model_.name, kPtzModels) && ptz_.id() >= 1) {
    ptz_head_.supported = true;
  }
}

void CDevice::OnUartGroup(const KeyValueMap& reply) {
  const auto channels = TextParameter(reply, "UART.nbrofchannel");
  if (channels && channels != "1") ptz_head_.supported = true;
}

void CDevice::OnPtzInfo(const KeyValueMap& reply) {
  const auto id = IntParameter(reply, "ptzid");
  if (!id) return;
  ptz_.SetId(*id);
  QueueRequest(PtzRequest(*id, "aux=osd_display_all,0"));  // the head's own on-screen text: off
}

}  // namespace tolvik
