// The host's Codec/Encoder element. During discovery the camera's codec is not known yet, so the
// settings that belong to a codec are not sent.

#include "camera/device.h"
#include "camera/streams/input.h"
#include "camera/video/resolutions.h"
#include "host/log.h"
#include "util/concat.h"

namespace tolvik {
namespace {

// These paths lie below the group VideoCodec.

std::string StreamPath(const CInput& input) { return Concat("Ch", input.channel(), ".St0"); }

std::string_view GetStreamCodecName(const CInput& input) {
  return CodecNameFromType(input.GetCodecType());
}

std::string CodecPath(const CInput& input) {
  return Concat(StreamPath(input), ".", GetStreamCodecName(input));
}

CgiRequest CodecUpdate(const std::string& path, std::string params) {
  return UpdateRequest("VideoCodec." + path, std::move(params));
}

CgiRequest CodecList(const std::string& path, std::string_view params) {
  return ListRequest("VideoCodec", Concat(path, ".", params));
}

}  // namespace

bool CDevice::ApplyEncoder(const TiXmlElement& encoder) {
  bool changed = false;
  for (const TiXmlElement& channel : Children(encoder, "AudioChannel")) {
    changed |= ApplyAudioChannel(channel);
  }
  for (const TiXmlElement& channel : Children(encoder, "Channel")) {
    if (CInput* input = FindVideoInput(channel)) changed |= ApplyChannel(*input, channel);
  }
  return changed;
}

bool CDevice::ApplyAudioChannel(const TiXmlElement& channel) {
  if (IntAttribute(channel, "Number") == audio_output_.number()) {
    given_.audio = true;
    return audio_output_.ApplyEnabled(channel);
  }
  CInput* input = FindVideoInput(channel);
  const std::optional<int> enabled = IntAttribute(channel, "Enabled");
  if (!input || !enabled || query_.discovery) return false;

  RestartStreams(*input);
  input->SetAudioWanted(*enabled != 0);
  QueueRequest(UpdateRequest(Concat("AudioIn.Ch", input->channel()),
                             *enabled != 0 ? "enable=yes" : "enable=no"));
  QueueRequest(ListRequest("AudioIn", "*"));
  return false;
}

bool CDevice::ApplyChannel(CInput& input, const TiXmlElement& channel) {
  const std::optional<int> enabled = IntAttribute(channel, "Enabled");
  if (enabled) input.SetEnabled(*enabled != 0);

  const bool changes_codec = ApplyStandard(input, channel);
  if (!query_.discovery && !changes_codec) ApplyQuality(input, channel);
  if (!query_.discovery) ApplyResolution(input, channel);
  ApplyMotionZones(input, channel);
  if (!query_.discovery) ApplyFrameRate(input, channel);
  return enabled.has_value();
}

// Tells whether it asked the camera for another codec.
bool CDevice::ApplyStandard(CInput& input, const TiXmlElement& channel) {
  const std::optional<int> type = IntAttribute(channel, "Standard");
  if (!type || *type == input.GetCodecType()) return false;
  if (query_.discovery) {
    input.SetCodecType(*type);
    return false;
  }
  const std::string stream = StreamPath(input);
  const std::string_view name = CodecNameFromType(*type);
  QueueRequest(CodecUpdate(stream, Concat("standard=", name)));
  QueueRequest(CodecList(stream, Concat("standard,VideoCodec.", stream, ".", name, ".",
                                        QualityParameterName(CodecTypeFromName(name)))));
  RestartStreams(input);
  return true;
}

void CDevice::ApplyQuality(CInput& input, const TiXmlElement& channel) {
  const std::optional<int> level = IntAttribute(channel, "Quality");
  if (!level) return;
  const int type = input.GetCodecType();
  const std::string_view parameter = QualityParameterName(type);
  // A qvalue counts only at a variable bit rate.
  const char* rate_control = type == kCodecMjpeg ? "" : "bitratectrl=vbr&";
  QueueRequest(CodecUpdate(CodecPath(input),
                           Concat(rate_control, parameter, "=", FormatQualityValue(type, *level))));
  QueueRequest(CodecList(CodecPath(input), parameter));
}

void CDevice::ApplyResolution(CInput& input, const TiXmlElement& channel) {
  const std::optional<int> width = IntAttribute(channel, "Width");
  const std::optional<int> height = IntAttribute(channel, "Height");
  if (!width || !height) return;
  if (const auto name = GetResolutionName({*width, *height}, model_, input.GetCodecType())) {
    QueueRequest(CodecUpdate(CodecPath(input), "resolution=" + *name));
    QueueRequest(CodecList(StreamPath(input), "standard"));  // its reader lists all the rest
    RestartStreams(input);
  } else {
    QueueRequest(CodecList(CodecPath(input), "resolution"));
    Log(LogLevel::kNotice, "%s - Width/Height (%d x %d) combination not found", log_name(), *width,
        *height);
  }
}

void CDevice::ApplyFrameRate(CInput& input, const TiXmlElement& channel) {
  const std::optional<int> rate = IntAttribute(channel, "Framerate");
  if (!rate) return;
  QueueRequest(CodecUpdate(CodecPath(input), Concat("maxfps=", *rate)));
  QueueRequest(CodecList(CodecPath(input), "maxfps"));
  RestartStreams(input);
}

// Both come back by themselves once the queue has drained.
void CDevice::RestartStreams(CInput& input) {
  input.Restart(/*clear_url=*/true);
  alert_stream_.Close(/*reconnect_now=*/true);
}

}  // namespace tolvik
