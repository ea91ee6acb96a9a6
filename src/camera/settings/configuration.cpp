// The host's Device element. Every attribute is optional, and most are applied whether or not they
// differ from what the device has.

#include <limits>
#include <utility>

#include "camera/cgi/request.h"
#include "camera/device.h"
#include "camera/streams/input.h"
#include "camera/video/colors.h"
#include "camera/video/scales.h"
#include "util/concat.h"
#include "util/text.h"

namespace tolvik {
namespace {

// Each of these helpers tells whether something changed.

bool StoreText(std::string& held, std::optional<std::string_view> text) {
  if (!text || held == *text) return false;
  held = *text;
  return true;
}

bool StoreChild(std::unique_ptr<TiXmlElement>& slot, const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = parent.FirstChildElement(name);
  if (child) CInput::StoreElementClone(slot, child);
  return child != nullptr;
}

bool ApplyMotionTimes(CInput& input, const TiXmlElement& motion) {
  const std::optional<int> before = IntAttribute(motion, "PreMotion");
  const std::optional<int> after = IntAttribute(motion, "PostMotion");
  if (before) input.settings().pre_motion_time = *before;
  if (after) input.SetPostMotion(*after);
  return before || after;
}

// What the plug-in only keeps for the host.
bool ApplyKeptVideoSettings(CInput& input, const TiXmlElement& element) {
  const TiXmlElement* motion = element.FirstChildElement("Motion");
  bool changed = motion && ApplyMotionTimes(input, *motion);
  changed |= StoreChild(input.settings().osd, element, "OSD");
  changed |= StoreChild(input.settings().video_schedule, element, "Schedule");
  changed |= StoreChild(input.settings().digital_ptz, element, "DigPTZ");

  const std::optional<std::string_view> name = TextAttribute(element, "Name");
  if (!name || name == input.display_name()) return changed;
  input.SetDisplayName(std::string(*name));
  return true;
}

bool ApplyKeptAudioSettings(InputSettings& settings, const TiXmlElement& element) {
  const std::optional<std::string_view> name = TextAttribute(element, "Name");
  if (name) settings.audio_name = *name;
  return StoreChild(settings.audio_schedule, element, "Schedule") || name;
}

}  // namespace

bool CDevice::ApplyConfiguration(const TiXmlElement& device, bool is_new) {
  bool changed = ApplyEnabled(device);
  changed |= StoreText(model_.oem_brand, TextAttribute(device, "OEM"));
  changed |= ApplyPort(device);
  changed |= ApplyAddressAndLogin(device);
  if (const TiXmlElement* video = device.FirstChildElement("Video")) {
    changed |= ApplyVideo(*video, is_new);
  }
  if (const TiXmlElement* audio = device.FirstChildElement("Audio")) {
    given_.audio = true;
    changed |= ApplyAudio(*audio);
  }
  if (const TiXmlElement* encoder = FindElement(device, {"Codec", "Encoder"})) {
    changed |= ApplyEncoder(*encoder);
  }
  if (const TiXmlElement* ptz = device.FirstChildElement("PTZ")) {
    given_.ptz = true;
    changed |= ptz_settings_.Apply(*ptz);
  }
  if (const TiXmlElement* trigger = device.FirstChildElement("Trigger")) {
    changed |= inputs_.Apply(*trigger);
    changed |= outputs_.Apply(*trigger);
  }
  return changed;
}

bool CDevice::ApplyEnabled(const TiXmlElement& device) {
  const std::optional<int> enabled = IntAttribute(device, "Enabled");
  if (!enabled) return false;
  enabled_ = *enabled != 0;
  if (!enabled_) {
    session_.DropQueuedRequests();
    session_.CloseConfigSocket(NextConnect::kAtOnce);
    queue_.pending_groups().Clear();
    ptz_.ClearAlarmPresets();
  }
  return true;
}

bool CDevice::ApplyPort(const TiXmlElement& device) {
  const int port = IntAttribute(device, "Port").value_or(-1);
  if (port < 0 || port > std::numeric_limits<uint16_t>::max()) return false;
  session_.CloseConfigSocket(NextConnect::kAtOnce);
  return std::exchange(endpoint_.port, port) != port;
}

bool CDevice::ApplyAddressAndLogin(const TiXmlElement& device) {
  const std::optional<std::string_view> address = TextAttribute(device, "ipAddress");
  const std::optional<std::string_view> user_name = TextAttribute(device, "username");
  const std::optional<std::string_view> password = TextAttribute(device, "password");
  if (!address && !user_name && !password) return false;

  bool changed = StoreText(endpoint_.address, address);
  endpoint_.log_name = AddressWithoutLogin(endpoint_.address);
  changed |= StoreText(login_.user_name, user_name);
  changed |= StoreText(login_.password, password);
  endpoint_.credentials = FormatCredentials(login_.user_name, login_.password);
  endpoint_.masked_login = MaskedLogin(login_.user_name, login_.password, kMaxLoginLength);
  alert_stream_.SetHost(endpoint_.address);
  RestartDiscovery();
  return changed;
}

bool CDevice::ApplyVideo(const TiXmlElement& video, bool is_new) {
  if (const std::optional<int> count = IntAttribute(video, "Inputs")) SetVideoInputCount(*count);
  bool changed = false;
  for (const TiXmlElement& element : Children(video, "Input")) {
    CInput* input = FindVideoInput(element);
    if (!input) continue;
    changed |= ApplyKeptVideoSettings(*input, element);
    const TiXmlElement* mask = element.FirstChildElement("Mask");
    if (mask && !is_new) ApplyMask(*input, *mask);
    ApplyColors(*input, element, is_new);
  }
  return changed;
}

void CDevice::ApplyMask(CInput& input, const TiXmlElement& mask) {
  const std::optional<int> left = IntAttribute(mask, "Left");
  const std::optional<int> top = IntAttribute(mask, "Top");
  const std::optional<int> width = IntAttribute(mask, "Width");
  const std::optional<int> height = IntAttribute(mask, "Height");
  if (!left || !top || !width || !height) return;
  input.SetMaskWindowScaled({*left, *top, *width, *height});
  SetOsdRect(static_cast<int>(input.channel()), *left > 0 || *top > 0 || *width > 0 || *height > 0);
}

void CDevice::SetOsdRect(int channel, bool enable) {
  const CInput* input = GetVideoInput(channel);
  const MaskWindow window = input ? input->GetMaskWindow() : MaskWindow{};
  const std::string group = Concat("BITXT.Ch", channel, ".St0");
  QueueRequest(UpdateRequest(group + ".Rect0",
                             Concat("enable=", enable ? "yes" : "no", "&position=", window.x, ":",
                                    window.y, "&size=", window.width, "x", window.height)));
  QueueRequest(ListRequest(group, "*"));
}

// For a new device the values only stand in until the camera has reported its own.
void CDevice::ApplyColors(CInput& input, const TiXmlElement& element, bool is_new) {
  std::string params;
  for (const ColorSetting& color : kColorSettings) {
    const std::optional<int> percent = IntAttribute(element, color.attribute);
    if (!percent || !color.ExistsOn(model_.family)) continue;
    if (is_new) {
      input.settings().*color.percent = *percent;
    } else {
      AppendAssignment(params, Concat(color.parameter, "=", PercentToCamera(*percent)));
    }
  }
  if (params.empty()) return;
  QueueRequest(UpdateRequest(kColorGroup, params));
  QueueRequest(ListRequest(kColorGroup, "*"));
}

bool CDevice::ApplyAudio(const TiXmlElement& audio) {
  bool changed = false;
  for (const TiXmlElement& element : Children(audio, "Input")) {
    if (IntAttribute(element, "Number") == audio_output_.number()) {
      changed |= audio_output_.ApplyNameAndSchedule(element);
    } else if (CInput* input = FindVideoInput(element)) {
      changed |= ApplyKeptAudioSettings(input->settings(), element);
    }
  }
  return changed;
}

CInput* CDevice::FindVideoInput(const TiXmlElement& numbered) const {
  return GetVideoInput(IntAttribute(numbered, "Number").value_or(-1));
}

}  // namespace tolvik
