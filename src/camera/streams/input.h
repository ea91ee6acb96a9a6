// A camera's video input: the supervised RTSP stream, the address that it is fetched from, the
// settings that host and camera exchange about it, and the events on its metadata track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/streams/analytics_rule.h"
#include "camera/streams/metadata_messages.h"
#include "camera/streams/picture_regions.h"
#include "rtsp/error_status.h"
#include "rtsp/input.h"

namespace tolvik {

// Colours, quality, names, the pre-motion time and the host's elements are kept by the base.
class CInput final : public VelmarRTSPInput, public ipcam::IErrorStatus {
 public:
  // The camera's word decides the size of an allocation, so it has a limit.
  static constexpr int kMaxZones = 64;

  CInput(uint32_t device_number, uint32_t index, AnalyticsRules rules);
  ~CInput() override;

  // The stream (input.cpp). It runs while the input is enabled and active and its address has a
  // host. Whatever calls for a new connection empties the host, and the device's next Start, which
  // comes when the camera has been told all that was queued for it, fills it again.

  int PrepareFdSets(FdSets& sets) override;
  bool ProcessFdSets(const FdSets& ready) override;

  // Opens the stream, if it is enabled and has no host.
  void Start(const std::string& camera_address);
  void OpenStream(const std::string& camera_address);
  void Restart(bool clear_url);
  void ClearUrl();

  // What the camera reports: a whole URL, or only its path.
  void SetStreamAddress(const std::string& text);
  // Without user and password.
  std::string GetStreamUri() const;
  void SetUserName(const std::string& name);
  void SetPassword(const std::string& password);

  // Follows the device's enabled flag.
  void SetActive(bool active) { active_ = active; }
  // The host's switch for this input.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Restarts when the address is a new one.
  void SetCameraAddress(const std::string& address);
  const std::string& GetCameraAddress() const { return camera_address_; }
  // The CGI port. Always restarts.
  void SetCameraPort(uint16_t port);
  uint16_t GetCameraPort() const { return camera_port_; }
  void SetRtspPort(int port) { rtsp_port_ = port; }
  int GetRtspPort() const { return rtsp_port_; }

  void OnTransportError(int code, const std::string& text) override;
  void OnTransportStatus(uint32_t device, uint32_t transport_type) override;

  // Settings (input_settings.cpp).

  // 0 is M-JPEG, 4 MPEG-4 and 5 H.264. Setting it restarts a stream that is connected.
  int GetCodecType() const { return video_.codec_type; }
  void SetCodecType(int type);
  int GetWidth() const { return video_.width; }
  void SetWidth(int width);
  int GetHeight() const { return video_.height; }
  void SetHeight(int height);
  int GetFrameRate() const { return video_.frame_rate; }
  void SetFrameRate(int rate) { video_.frame_rate = rate; }

  int GetAudioSampleRate() const { return 8000; }
  int GetAudioBufferSamples() const { return audio_buffer_samples_; }
  void SetAudioBufferSamples(int samples) { audio_buffer_samples_ = samples; }

  int GetPostMotion() const { return post_motion_time_; }
  void SetPostMotion(int time) { post_motion_time_ = time; }

  // The size of the picture in whose pixels the host gives the mask.
  int GetMotionReferenceWidth() const { return mask_.reference_width; }
  void SetMotionReferenceWidth(int width) { mask_.reference_width = width; }
  int GetMotionReferenceHeight() const { return mask_.reference_height; }
  void SetMotionReferenceHeight(int height) { mask_.reference_height = height; }
  // In camera units.
  const MaskWindow& GetMaskWindow() const { return mask_.window; }
  void SetMaskWindow(const MaskWindow& window) { mask_.window = window; }
  // In those pixels. Ignored while the reference size is not positive.
  void SetMaskWindowScaled(const MaskWindow& pixels);

  // The number that the camera reported, up to kMaxZones. Setting it leaves the zones alone.
  int GetReportedZoneCount() const { return reported_zone_count_; }
  void SetReportedZoneCount(int count);
  // Replaces the zones with that many blank ones, up to kMaxZones.
  void SetZoneCount(int count);
  void ClearZones() { zones_.clear(); }
  // Both do nothing for a zone that does not exist, and turn an object size of 0 into 1.
  bool GetZone(int index, MotionZone& zone) const;
  void SetZone(int index, const MotionZone& zone);

  // Motion and analytics events (input_events.cpp).

  // Events in progress are forgotten, not ended.
  void SetAnalyticsRules(AnalyticsRules rules) { events_.rules = std::move(rules); }
  void OnMetadata(ByteView chunk, TimeStamp time) override;
  bool IsAnyAnalyticsEventActive() const;
  void EndAllAnalyticsEvents();

 private:
  // As the camera is configured, whatever arrives in the stream.
  struct Video {
    int codec_type = 0;
    int width = 320;
    int height = 240;
    int frame_rate = 1;
  };

  struct Mask {
    MaskWindow window;
    int reference_width = 1;
    int reference_height = 1;
  };

  struct Events {
    AnalyticsRules rules;
    MetadataAssembler assembler;
    bool motion = false;           // as the host was last told
    uint32_t motion_messages = 0;  // since a rule was last reported active
  };

  bool HasZone(int index) const;

  void OnMotion(bool motion, TimeStamp time);
  void EndMotion();
  void OnAnalyticsEvent(const AnalyticsEvent& event);
  void EndUnconfirmedEvents();
  void SendRuleAlarm(uint32_t rule, bool alarm) const;

  bool active_ = false;
  bool enabled_ = true;
  std::string camera_address_;
  uint16_t camera_port_ = 0;
  int rtsp_port_ = 0;

  Video video_;
  int audio_buffer_samples_ = 768;
  int post_motion_time_ = 1000;
  Mask mask_;
  int reported_zone_count_ = 0;
  std::vector<MotionZone> zones_;

  Events events_;
};

}  // namespace tolvik
