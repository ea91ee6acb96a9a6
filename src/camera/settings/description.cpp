// The device's elements of the Devices document. The document is also the saved configuration, so
// they mirror what ApplyConfiguration reads.

#include "camera/device.h"
#include "camera/settings/input_elements.h"
#include "camera/streams/audio_format.h"
#include "host/host_link.h"

namespace tolvik {
namespace {

// Each restarts the stream when it brings something new.
void HandOverEndpoint(CInput& input, const CgiEndpoint& endpoint) {
  input.SetCameraAddress(endpoint.address);
  if (input.GetCameraPort() != endpoint.port) input.SetCameraPort(endpoint.port);
}

void AddResolution(TiXmlElement& codec, std::string_view size) {
  AddElement(codec, "Resolution",
             {{"Name", size},
              {"Width", size.substr(0, size.find('x'))},
              {"Height", size.substr(size.rfind('x') + 1)}});
}

TiXmlElement& FindOrAddElement(TiXmlElement& parent, const char* name) {
  TiXmlElement* child = parent.FirstChildElement(name);
  return child ? *child : AddElement(parent, name);
}

bool HasNumberedChild(const TiXmlElement& parent, const char* name, int number) {
  for (const TiXmlElement& child : Children(parent, name)) {
    if (IntAttribute(child, "Number") == number) return true;
  }
  return false;
}

}  // namespace

void CDevice::AddDeviceElements(TiXmlElement& devices) {
  TiXmlElement& device = AddElement(devices, "Device",
                                    {{"Number", number_},
                                     {"Enabled", enabled_},
                                     {"ipAddress", endpoint_.address},
                                     {"username", login_.user_name},
                                     {"password", login_.password},
                                     {"OEM", model_.oem_brand},
                                     {"Name", model_.name},
                                     {"Serial", model_.mac_address},
                                     {"Firmware", model_.firmware},
                                     {"Port", endpoint_.port}});
  CInput* input = GetVideoInput(0);
  TiXmlElement& video = AddElement(device, "Video", {{"Inputs", video_input_count_}});
  if (input) {
    HandOverEndpoint(*input, endpoint_);
    AddVideoInput(video, *input, model_.family);
  }
  if (audio_in_.enabled) DescribeAudio(AddElement(device, "Audio"), input);
  DescribeCodec(AddElement(device, "Codec"), input);
  if (ptz_head_.supported) ptz_settings_.Describe(AddElement(device, "PTZ", {{"Supported", 1}}));

  TiXmlElement& trigger = AddElement(device, "Trigger");
  inputs_.Describe(trigger);
  outputs_.Describe(trigger);
}

void CDevice::DescribeAudio(TiXmlElement& audio, const CInput* input) const {
  if (input) AddAudioInput(audio, *input, DescribeAudioStream(*input));
  const bool has_talkback = audio_output_.AppendOutputXml(audio);
  SetAttributes(audio, {{"Inputs", has_talkback ? 2 : 1}});
}

void CDevice::DescribeCodec(TiXmlElement& codec, const CInput* input) const {
  const Range& codecs = capabilities_.codecs;
  const Range& rates = capabilities_.frame_rates;
  if (input) {
    const int highest = input->GetCodecType() == kCodecMpeg4 ? kCodecMpeg4 : codecs.max;
    SetAttributes(codec, {{"MinStandard", codecs.min}, {"MaxStandard", highest}});
  }
  AddElement(codec, "Framerate", {{"Min", rates.min}, {"Max", rates.max}});
  for (const std::string& size : capabilities_.resolutions) AddResolution(codec, size);

  TiXmlElement& encoder =
      AddElement(codec, "Encoder", {{"Number", 0}, {"Running", input && input->connected()}});
  if (!input) return;
  AddVideoChannel(encoder, *input);
  if (audio_in_.enabled && IsG711At8000Hz(audio_in_.format)) AddAudioChannel(encoder, *input);
  audio_output_.AppendAudioChannelXml(encoder);
}

// PTZ and audio settings are shown only for a camera that supports them, but they live nowhere
// else: the file must not lose them just because the camera has not answered yet.
void CDevice::AddUnreportedSettings(TiXmlElement& device) {
  if (query_.state == InitialQuery::State::kComplete && !query_.discovery) return;
  if (given_.ptz && !ptz_head_.supported) ptz_settings_.Describe(AddElement(device, "PTZ"));
  if (given_.audio) AddUnreportedAudio(device);
}

void CDevice::AddUnreportedAudio(TiXmlElement& device) const {
  TiXmlElement& audio = FindOrAddElement(device, "Audio");
  const CInput* input = GetVideoInput(0);
  if (input && !HasNumberedChild(audio, "Input", 0)) AddAudioInput(audio, *input, "");

  const int talkback = audio_output_.number();
  if (!HasNumberedChild(audio, "Input", talkback)) audio_output_.AppendNameAndSchedule(audio);
  TiXmlElement& encoder = FindOrAddElement(FindOrAddElement(device, "Codec"), "Encoder");
  if (!HasNumberedChild(encoder, "AudioChannel", talkback)) audio_output_.AppendEnabled(encoder);
}

void CDevice::AddAnalyticsElements(TiXmlElement& analytics) {
  TiXmlElement& device = AddElement(analytics, "Device", {{"Number", number_}});
  if (!GetVideoInput(0)) return;
  TiXmlElement& input = AddElement(
      device, "Input",
      {{"Number", 0}, {"DevicesID", ModuleId()}, {"DeviceNumber", number_}, {"InputNumber", 0}});
  for (const auto& [id, rule] : analytics_.rules) {
    AddElement(input, "Rule", {{"ID", id}, {"Name", rule.name}});
  }
}

}  // namespace tolvik
