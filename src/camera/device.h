// One camera, with everything that talks to it. The device learns its camera through the replies
// to an initial query, and keeps no setting that the camera has not confirmed: what the host asks
// for goes out as an update, and the reply to the list that follows brings it back.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/session.h"
#include "camera/io/digital_inputs.h"
#include "camera/io/digital_outputs.h"
#include "camera/model.h"
#include "camera/ptz/ptz_control.h"
#include "camera/streams/alert_stream.h"
#include "camera/streams/analytics_rule.h"
#include "camera/streams/audio_output.h"
#include "camera/streams/picture_regions.h"
#include "camera/video/codecs.h"
#include "host/device.h"

namespace tolvik {

class CInput;

class CDevice final : public ipDevice {
 public:
  explicit CDevice(uint32_t number);
  CDevice(const CDevice&) = delete;
  ~CDevice() override;

  // device.cpp
  int PrepareFdSets(FdSets& sets) override;
  bool ProcessFdSets(const FdSets& ready) override;
  void OnClockTick(TimeStamp /*now*/) override {}
  // Mu-law samples for the camera's loudspeaker, if `channel` is that of the talk-back output.
  void WriteTalkbackAudio(ByteView samples, uint64_t channel);

  // settings/configuration.cpp, settings/commands.cpp, settings/time_sync.cpp
  bool ApplyConfiguration(const TiXmlElement& device, bool is_new) override;
  void HandleCommand(const TiXmlElement& device) override;
  void SyncTime() override;

  // settings/description.cpp
  void AddDeviceElements(TiXmlElement& devices) override;
  void AddUnreportedSettings(TiXmlElement& device) override;
  void AddAnalyticsElements(TiXmlElement& analytics) override;

  // readers/dispatch.cpp: hands a reply to its readers. False when it holds nothing to read.
  bool DispatchReply(const CgiReply& reply);

  const RequestQueue& queue() const { return queue_; }
  const CgiSession& session() const { return session_; }

 private:
  struct InitialQuery {
    enum class State {
      kNone,        // it never ran, or lost a request but the stream came up all the same
      kRunning,     // until the queue drains, with all that the readers add to it
      kComplete,    // the camera has said what it supports
      kIncomplete,  // it lost a request, and the stream has not connected since
    };

    State state = State::kNone;
    int64_t drain_time = 0;
    // Until the camera has named its codecs, replies go to a fixed set of readers.
    bool discovery = true;
    bool credentials_pending = true;  // the two streams have not been given the login yet
    bool asked_for_8000_hz = false;
  };

  struct Login {
    std::string user_name;
    std::string password;
  };

  struct VideoCapabilities {
    Range codecs;
    Range frame_rates{0, 30};
    std::vector<std::string> resolutions;
    bool named_resolutions = false;
  };

  struct AudioIn {
    bool enabled = false;
    uint32_t format = 0;
  };

  struct PtzHead {
    bool supported = false;
    std::string protocol = "none";
  };

  struct Analytics {
    bool enabled = false;
    AnalyticsRules rules;
  };

  // Which of the settings that live only in the plug-in the host, or the saved file, has given.
  struct GivenSettings {
    bool ptz = false;
    bool audio = false;
  };

  struct Setting {
    std::string_view name;
    std::string_view value;
  };

  // device.cpp
  void ConnectConfigSocket(int64_t now);
  int PrepareVideoInput(FdSets& sets);
  bool IsCgiIdle() const { return queue_.empty() && !session_.is_open(); }
  bool WatchesDigitalInputs() const { return queue_.empty() && inputs_.count() > 0; }
  void SetVideoInputCount(int count);
  CInput* GetVideoInput(int index) const;
  void QueueRequest(CgiRequest request) { queue_.QueueRequest(std::move(request)); }
  const char* log_name() const { return endpoint_.log_name.c_str(); }

  // readers/initial_query.cpp
  // For a new address or login: the event-notify stream starts again too.
  void RestartDiscovery();
  void RunInitialQuery();
  void QueryAllGroups();
  void NoteEndOfInitialQuery();
  void RepeatIncompleteQuery(int64_t now);

  // readers/dispatch.cpp
  void DispatchGroup(std::string_view group, const KeyValueMap& reply);
  void OnSystemInfoReply(const KeyValueMap& reply);
  void OnVideoCodecReply(const KeyValueMap& reply);
  void OnAudioOutGroup(const KeyValueMap& reply);
  void OnDidoGroup(const KeyValueMap& reply);
  void NoteChange();
  // Queues one update for those settings of the group that the reply shows with another value.
  void ForceSettings(const KeyValueMap& reply, const std::string& group,
                     std::initializer_list<Setting> settings);

  // readers/system.cpp
  void OnSystemInfoGroup(const KeyValueMap& reply);
  void HandOverCredentials();
  void ReadPtzProtocol(const KeyValueMap& reply);
  void OnSystemStatusGroup(const KeyValueMap& reply);
  void OnVersionGroup(const KeyValueMap& reply);
  void OnBrandName(const KeyValueMap& reply);
  void OnBrandGroup(const KeyValueMap& reply);
  void DetectPtzSupport();
  void OnUartGroup(const KeyValueMap& reply);
  void OnPtzInfo(const KeyValueMap& reply);

  // readers/codec.cpp
  void OnVideoCodecStandard(const KeyValueMap& reply);
  void OnVideoCodecGroup(const KeyValueMap& reply);
  void ReadCodec(std::string_view name);
  void ReadResolution(std::string_view value);
  void ReadResolutionList(std::string_view value);
  void ReadFrameRate(std::string_view value);
  void ReadQuality(std::string_view value);

  // readers/picture.cpp
  void OnVideoColorGroup(const KeyValueMap& reply);
  void OnOsdGroup(const KeyValueMap& reply);
  void ReadPrivacyMask(const KeyValueMap& reply);

  // readers/services.cpp
  void OnNetworkGroup(const KeyValueMap& reply);
  void OnDateTimeGroup(const KeyValueMap& reply);
  void OnAudioInGroup(const KeyValueMap& reply);
  void AskFor8000Hz();
  void OnServerGroup(const KeyValueMap& reply);
  void OnRtpGroup(const KeyValueMap& reply);
  void OnEventGroup(const KeyValueMap& reply);

  // readers/detection.cpp
  void OnMotionGroup(const KeyValueMap& reply);
  void OnVcaGroup(const KeyValueMap& reply);
  void DiscoverAnalytics(const KeyValueMap& reply);
  void ClearAnalyticsRules() { analytics_.rules.clear(); }

  // settings/configuration.cpp. Those that return a bool tell whether something changed.
  bool ApplyEnabled(const TiXmlElement& device);
  bool ApplyPort(const TiXmlElement& device);
  bool ApplyAddressAndLogin(const TiXmlElement& device);
  bool ApplyVideo(const TiXmlElement& video, bool is_new);
  void ApplyMask(CInput& input, const TiXmlElement& mask);
  void SetOsdRect(int channel, bool enable);
  void ApplyColors(CInput& input, const TiXmlElement& element, bool is_new);
  bool ApplyAudio(const TiXmlElement& audio);
  CInput* FindVideoInput(const TiXmlElement& numbered) const;

  // settings/encoder.cpp
  bool ApplyEncoder(const TiXmlElement& encoder);
  bool ApplyAudioChannel(const TiXmlElement& channel);
  bool ApplyChannel(CInput& input, const TiXmlElement& channel);
  bool ApplyStandard(CInput& input, const TiXmlElement& channel);
  void ApplyQuality(CInput& input, const TiXmlElement& channel);
  void ApplyResolution(CInput& input, const TiXmlElement& channel);
  void ApplyFrameRate(CInput& input, const TiXmlElement& channel);
  void RestartStreams(CInput& input);

  // settings/motion_zones.cpp
  void ApplyMotionZones(CInput& input, const TiXmlElement& channel);
  void SetMotionZone(const MotionZone& zone, uint32_t channel);
  void UpdateMotionZones(int from, int to, uint32_t channel);

  // settings/commands.cpp
  void HandlePtzCommand(const TiXmlElement& input);
  void HandleOutputCommand(const TiXmlElement& output);

  // settings/description.cpp
  void DescribeAudio(TiXmlElement& audio, const CInput* input) const;
  void DescribeCodec(TiXmlElement& codec, const CInput* input) const;
  void AddUnreportedAudio(TiXmlElement& device) const;

  const uint32_t number_;
  bool enabled_ = false;
  bool changed_ = false;  // the host has yet to be sent something that it is shown

  // The way to the camera.
  Login login_;
  CgiEndpoint endpoint_;
  RequestQueue queue_{endpoint_.log_name};
  CgiSession session_;
  InitialQuery query_;

  // What the camera has said.
  CameraModel model_;
  VideoCapabilities capabilities_;
  AudioIn audio_in_;
  PtzHead ptz_head_;
  Analytics analytics_;
  std::string time_server_;

  GivenSettings given_;
  PtzSettings ptz_settings_;
  PtzControl ptz_{ptz_settings_, queue_, endpoint_.log_name};
  DigitalInputs inputs_{number_, queue_};
  DigitalOutputs outputs_{number_, queue_};

  CAlertStream alert_stream_;
  CAudioOutput audio_output_;
  int video_input_count_ = 0;
  std::unique_ptr<CInput> video_input_;  // once made, it stays, even when the count returns to 0
};

}  // namespace tolvik
