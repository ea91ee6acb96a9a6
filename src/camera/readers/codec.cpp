// The readers of the VideoCodec group. Its replies lead from one request to the next: the codecs
// on offer, then the current codec, then what that codec offers and what it is set to.

#include <algorithm>
#include <utility>

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "camera/streams/input.h"
#include "camera/video/resolutions.h"
#include "util/concat.h"
#include "util/numbers.h"

namespace tolvik {
namespace {

constexpr std::string_view kStandard = "VideoCodec.Ch0.St0.standard";

}  // namespace

void CDevice::OnVideoCodecStandard(const KeyValueMap& reply) {
  const auto offered = TextParameter(reply, kStandard);
  if (!offered || !IsCapabilityValue(*offered)) return;
  capabilities_.codecs = ParseCodecRange(*offered).value_or(capabilities_.codecs);
  query_.discovery = false;
  queue_.pending_groups().RemovePendingRequest("VideoCodec");
  if (video_input_) QueueRequest(ListRequest("VideoCodec", "Ch0.St0.standard"));
}

void CDevice::OnVideoCodecGroup(const KeyValueMap& reply) {
  if (!video_input_) return;
  const auto standard = TextParameter(reply, kStandard);
  if (standard && !IsCapabilityValue(*standard)) ReadCodec(*standard);

  const int type = video_input_->GetCodecType();
  const auto setting = [&](std::string_view name) {
    return TextParameter(reply, Concat("VideoCodec.Ch0.St0.", CodecNameFromType(type), ".", name));
  };
  if (const auto value = setting("resolution")) ReadResolution(*value);
  if (const auto value = setting("maxfps")) ReadFrameRate(*value);
  if (const auto value = setting(QualityParameterName(type))) ReadQuality(*value);
}

void CDevice::ReadCodec(std::string_view name) {
  const int type = CodecTypeFromName(name);
  video_input_->SetCodecType(type);

  const std::string first = Concat("Ch0.St0.", PercentEncode(name), ".");
  const std::string next = ",VideoCodec." + first;
  QueueRequest(QueryRequest("VideoCodec", Concat(first, "maxfps", next, "resolution")));
  QueueRequest(ListRequest(
      "VideoCodec", Concat(first, "resolution", next, "maxfps", next, QualityParameterName(type))));
}

void CDevice::ReadResolution(std::string_view value) {
  if (IsCapabilityValue(value)) return ReadResolutionList(value);
  if (const std::optional<PixelSize> size = GetResolutionSize(
          value, model_, video_input_->GetCodecType(), capabilities_.named_resolutions)) {
    video_input_->SetWidth(size->width);
    video_input_->SetHeight(size->height);
  }
  NoteChange();
}

void CDevice::ReadResolutionList(std::string_view value) {
  std::optional<ResolutionList> list =
      ParseResolutionList(value, model_, video_input_->GetCodecType());
  capabilities_.named_resolutions = list && list->named;
  if (!list) return;
  capabilities_.resolutions = std::move(list->sizes);
  if (model_.family == Family::kZidIzo || list->named) {
    video_input_->SetMotionReferenceWidth(list->largest_named.width);
    video_input_->SetMotionReferenceHeight(list->largest_named.height);
  }
}

void CDevice::ReadFrameRate(std::string_view value) {
  Range& range = capabilities_.frame_rates;
  if (IsCapabilityValue(value)) {
    range = ParseCodecOptionList(value).value_or(range);
    if (range.min == 0) range.min = 1;
  } else {
    // Not std::clamp: nothing keeps a camera from reporting a range that is upside down.
    video_input_->SetFrameRate(std::min(std::max(DecimalOrZero(value), range.min), range.max));
    NoteChange();
  }
}

void CDevice::ReadQuality(std::string_view value) {
  if (IsCapabilityValue(value)) return;
  const bool mjpeg = video_input_->GetCodecType() == kCodecMjpeg;
  video_input_->settings().quality = mjpeg ? ParseDivideBy9(value) : LevelToIndex(value);
  NoteChange();
}

}  // namespace tolvik
