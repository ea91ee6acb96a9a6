// Which readers get a reply. Each reader looks up the parameters that it knows and ignores a reply
// without them, so one reply may safely reach several.

#include "camera/cgi/parameters.h"
#include "camera/device.h"
#include "util/concat.h"

namespace tolvik {

bool CDevice::DispatchReply(const CgiReply& reply) {
  const KeyValueMap& parameters = reply.parameters;
  if (reply.kind == CgiReply::Kind::kPtzId) {
    DispatchGroup("ptzid", parameters);
  } else if (query_.discovery) {
    for (const char* group :
         {"System.Info", "VCA", "Brand", "BITXT.Ch0.St0", "VideoCodec", "UART"}) {
      DispatchGroup(group, parameters);
    }
  } else if (parameters.empty()) {
    return false;
  } else if (const auto group = queue_.pending_groups().Match(parameters.begin()->first)) {
    queue_.pending_groups().Remove(*group);
    DispatchGroup(*group, parameters);
  }
  return true;
}

void CDevice::DispatchGroup(std::string_view group, const KeyValueMap& reply) {
  struct Reader {
    std::string_view group;
    void (CDevice::*read)(const KeyValueMap&);
  };
  static constexpr Reader kReaders[] = {
      {"System.Info", &CDevice::OnSystemInfoReply},
      {"Brand", &CDevice::OnBrandGroup},
      {"System.Status", &CDevice::OnSystemStatusGroup},
      {"Network", &CDevice::OnNetworkGroup},
      {"VideoIn.Ch0.color", &CDevice::OnVideoColorGroup},
      {"System.DateTime", &CDevice::OnDateTimeGroup},
      {"AudioIn", &CDevice::OnAudioInGroup},
      {"AudioOut", &CDevice::OnAudioOutGroup},
      {"VideoCodec", &CDevice::OnVideoCodecReply},
      {"VCA", &CDevice::OnVcaGroup},
      {"DIDO", &CDevice::OnDidoGroup},
      {"Event", &CDevice::OnEventGroup},
      {"MD", &CDevice::OnMotionGroup},
      {"BITXT.Ch0.St0", &CDevice::OnOsdGroup},
      {"Server.RTSP.S0.Unicast.RTP0", &CDevice::OnRtpGroup},
      {"ptzid", &CDevice::OnPtzInfo},
      {"Server", &CDevice::OnServerGroup},
      {"UART", &CDevice::OnUartGroup},
  };
  for (const Reader& reader : kReaders) {
    if (reader.group == group) (this->*reader.read)(reply);
  }
}

// The first request of the initial query asks for all of these groups at once.
void CDevice::OnSystemInfoReply(const KeyValueMap& reply) {
  queue_.pending_groups().RemovePendingRequest("System.Info");
  OnSystemInfoGroup(reply);
  OnSystemStatusGroup(reply);
  OnVersionGroup(reply);
  OnNetworkGroup(reply);
  OnVideoColorGroup(reply);
  OnAudioInGroup(reply);
  OnAudioOutGroup(reply);
  OnBrandName(reply);
}

void CDevice::OnVideoCodecReply(const KeyValueMap& reply) {
  if (query_.discovery) {
    OnVideoCodecStandard(reply);
  } else {
    OnVideoCodecGroup(reply);
  }
}

void CDevice::OnAudioOutGroup(const KeyValueMap& reply) {
  audio_output_.ApplyCameraParams(audio_in_.format, reply);
}

void CDevice::OnDidoGroup(const KeyValueMap& reply) {
  inputs_.OnDidoGroup(reply);
  outputs_.OnDidoGroup(reply);
}

// During discovery the picture is still too incomplete to be worth a document.
void CDevice::NoteChange() { changed_ |= !query_.discovery; }

void CDevice::ForceSettings(const KeyValueMap& reply, const std::string& group,
                            std::initializer_list<Setting> settings) {
  std::string params;
  for (const auto& [name, value] : settings) {
    if (TextParameter(reply, Concat(group, ".", name)).value_or(value) != value) {
      AppendAssignment(params, Concat(name, "=", value));
    }
  }
  if (!params.empty()) QueueRequest(UpdateRequest(group, params));
}

}  // namespace tolvik
