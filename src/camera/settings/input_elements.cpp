#include "camera/settings/input_elements.h"

#include "camera/video/scales.h"
#include "host/host_link.h"
#include "media/audio/audio_handler.h"

namespace tolvik {
namespace {

void AddCopy(TiXmlElement& parent, const std::unique_ptr<TiXmlElement>& element) {
  if (element) parent.InsertEndChild(*element);
}

uint32_t ChannelId(const CInput& input, uint32_t channel) {
  return AddressWord(ModuleId(), input.device_number(), channel).value();
}

int64_t ToPixels(int camera_units, int reference) {
  return int64_t{camera_units} * reference / kMaxCameraUnit;
}

void AddMask(TiXmlElement& element, const CInput& input) {
  const MaskWindow& window = input.GetMaskWindow();
  const int width = input.GetMotionReferenceWidth();
  const int height = input.GetMotionReferenceHeight();
  AddElement(element, "Mask",
             {{"Left", ToPixels(window.x, width)},
              {"Top", ToPixels(window.y, height)},
              {"Width", ToPixels(window.width, width)},
              {"Height", ToPixels(window.height, height)}});
}

void AddMotionZones(TiXmlElement& channel, const CInput& input) {
  const int count = input.GetReportedZoneCount();
  if (count == 0) return;
  SetAttributes(channel, {{"MotionWindows", count}, {"MotionIncludeOnly", 1}});
  MotionZone zone;
  for (int index = 0; input.GetZone(index, zone); ++index) {
    if (!zone.enabled) continue;
    AddElement(channel, "Motion",
               {{"Left", zone.left},
                {"Right", zone.right},
                {"Top", zone.top},
                {"Bottom", zone.bottom},
                {"Exclude", 0},
                {"Sensitivity", SensitivityToHost(zone.sensitivity)},
                {"Percentage", ObjectSizeToHost(zone.object_size)}});
  }
}

}  // namespace

void AddVideoInput(TiXmlElement& video, const CInput& input, Family family) {
  const InputSettings& settings = input.settings();
  TiXmlElement& element = AddElement(video, "Input",
                                     {{"Number", input.channel()},
                                      {"Name", input.display_name()},
                                      {"Brightness", settings.brightness},
                                      {"Contrast", settings.contrast},
                                      {"Saturation", settings.saturation},
                                      {"Sharpness", settings.sharpness}});
  if (family != Family::kVozOza) SetAttributes(element, {{"Hue", settings.hue}});
  AddCopy(element, settings.video_schedule);
  AddElement(element, "Motion",
             {{"PreMotion", settings.pre_motion_time}, {"PostMotion", input.GetPostMotion()}});
  if (family != Family::kVozOza) AddMask(element, input);
  AddCopy(element, settings.digital_ptz);
  AddCopy(element, settings.osd);
}

void AddAudioInput(TiXmlElement& audio, const CInput& input, std::string_view default_name) {
  const InputSettings& settings = input.settings();
  const std::string_view name = settings.audio_name.empty() ? default_name : settings.audio_name;
  AddCopy(AddElement(audio, "Input", {{"Number", 0}, {"Name", name}}), settings.audio_schedule);
}

std::string_view DescribeAudioStream(const CInput& input) {
  const AudioMediaSessionPacketHandler* handler = input.audio_handler();
  if (!handler) return "RTSP Audio";
  return handler->description();
}

void AddVideoChannel(TiXmlElement& encoder, const CInput& input) {
  TiXmlElement& channel = AddElement(encoder, "Channel",
                                     {{"Number", input.channel()},
                                      {"Enabled", input.IsEnabled()},
                                      {"Standard", input.GetCodecType()},
                                      {"Width", input.GetWidth()},
                                      {"Height", input.GetHeight()},
                                      {"Framerate", input.GetFrameRate()},
                                      {"Quality", input.settings().quality},
                                      {"ID", ChannelId(input, input.channel())}});
  AddMotionZones(channel, input);
}

void AddAudioChannel(TiXmlElement& encoder, const CInput& input) {
  const AudioMediaSessionPacketHandler* handler = input.audio_handler();
  AddElement(encoder, "AudioChannel",
             {{"Number", input.channel()},
              {"Enabled", input.audio_wanted()},
              {"Standard", handler ? static_cast<int>(handler->format().encoding) : 0},
              {"SampleRate", input.GetAudioSampleRate()},
              {"BufSizeSamples", input.GetAudioBufferSamples()},
              {"ID", ChannelId(input, AddressWord::kFirstAudioChannel + input.channel())}});
}

}  // namespace tolvik
