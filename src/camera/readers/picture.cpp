// The readers of the picture's colours and of what the camera draws over it.

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "camera/streams/input.h"
#include "camera/video/colors.h"
#include "camera/video/scales.h"
#include "util/concat.h"

namespace tolvik {

void CDevice::OnVideoColorGroup(const KeyValueMap& reply) {
  if (!video_input_) return;
  for (const ColorSetting& color : kColorSettings) {
    const auto value = IntParameter(reply, Concat(kColorGroup, ".", color.parameter));
    if (value && color.ExistsOn(model_.family)) {
      video_input_->settings().*color.percent = CameraToPercent(*value);
    }
  }
  NoteChange();
}

// The overlay stays on for the sake of its rectangle, which is the privacy mask. Texts are left to
// the host, so that they are not burnt into the recording.
void CDevice::OnOsdGroup(const KeyValueMap& reply) {
  if (!video_input_) return;
  ForceSettings(reply, "BITXT.Ch0.St0", {{"enable", "yes"}});
  for (const char* item : {"Date0", "Time0", "Name0"}) {
    const std::string group = Concat("BITXT.Ch0.St0.", item);
    if (TextParameter(reply, group + ".enable") == "yes") {
      QueueRequest(UpdateRequest(group, "enable=no"));
    }
  }
  if (TextParameter(reply, "BITXT.Ch0.St0.Rect0.enable") == "yes") ReadPrivacyMask(reply);
  NoteChange();
}

void CDevice::ReadPrivacyMask(const KeyValueMap& reply) {
  const std::string group = "BITXT.Ch0.St0.Rect0";
  const auto position =
      ParseNumberPair(TextParameter(reply, group + ".position").value_or(""), ':');
  const auto size = ParseNumberPair(TextParameter(reply, group + ".size").value_or(""), 'x');
  if (position && size) {
    video_input_->SetMaskWindow({position->first, position->last, size->first, size->last});
  }
  ForceSettings(reply, group, {{"fill", "0,0,0"}, {"alpha", "255"}});  // black and opaque
}

}  // namespace tolvik
