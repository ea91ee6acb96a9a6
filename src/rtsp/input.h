// One supervised stream of a camera: it connects when allowed and due, watches for silence,
// reconnects, tells the host of its connection and hands it the frames.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "rtsp/record_requests.h"
#include "rtsp/session/session.h"
#include "transport/codec_index.h"

namespace tolvik {

// What an input keeps for the camera driver and never reads itself.
struct InputSettings {
  InputSettings();

  // In percent; -1 while unknown.
  int brightness = -1;
  int saturation = -1;
  int contrast = -1;
  int hue = -1;
  int sharpness = -1;

  int quality = -1;
  int pre_motion_time = 1000;
  std::string audio_name;

  // Copies of the host's elements. Only `osd` starts empty.
  std::unique_ptr<TiXmlElement> audio_schedule;
  std::unique_ptr<TiXmlElement> video_schedule;
  std::unique_ptr<TiXmlElement> digital_ptz;
  std::unique_ptr<TiXmlElement> osd;
};

// The format word of a media record. H.265 has none.
uint32_t GetHostCodecFlag(CodecType codec);

class VelmarRTSPInput : public VelmarRtspCommandHandler {
 public:
  VelmarRTSPInput(ipcam::IErrorStatus* listener, uint32_t device_number, uint32_t channel,
                  uint32_t context, bool ignore_resolution_change);
  ~VelmarRTSPInput() override;

  // The owner calls this once per pass in place of PrepareFdSets, with the same result.
  int Supervise(FdSets& sets, int reconnect_seconds);
  // True when the format of the video or the audio changed.
  bool ProcessFdSets(const FdSets& ready) override;

  // A new input stays idle until this or Disconnect is called.
  void AllowConnect() { link_.connect_allowed = true; }
  bool connect_allowed() const { return link_.connect_allowed; }
  void Connect();
  // The next attempt is made at once when the stream was connected or `reconnect_now` is set, and
  // otherwise after the reconnect interval.
  void Disconnect(bool reconnect_now);

  // A frame was delivered since the last connection.
  bool connected() const { return link_.connected; }

  // Starts every log line.
  const std::string& display_name() const { return display_name_; }
  void SetDisplayName(std::string name) { display_name_ = std::move(name); }

  int GetExpectedWidth() const override { return expected_.width; }
  int GetExpectedHeight() const override { return expected_.height; }
  void SetExpectedWidth(int width) { expected_.width = width; }
  void SetExpectedHeight(int height) { expected_.height = height; }

  // The marks of the video frames that follow.
  void SetRecordMark(bool mark) { record_mark_ = mark; }
  void SetMotionMark(bool mark) { motion_mark_ = mark; }
  void ApplyRecordRequest(const TiXmlElement& request);
  bool HasActiveRecordRequest() { return record_requests_.AnyActive(); }

  InputSettings& settings() { return input_settings_; }
  const InputSettings& settings() const { return input_settings_; }
  // Replaces an element of the settings with a deep copy of `source`, or with none.
  static void StoreElementClone(std::unique_ptr<TiXmlElement>& slot, const TiXmlElement* source);

 protected:
  void OnVideoFrame(ByteView frame, FrameType type, CodecType codec, uint8_t flags,
                    TimeStamp time) override;
  void OnAudioFrame(ByteView frame, CodecType codec, TimeStamp time) override;
  void OnRtspResponse() override { NoteActivity(); }
  void OnError(int code, const std::string& text) override;

 private:
  // The times are in Unix seconds.
  struct Link {
    bool connect_allowed = false;
    bool connected = false;
    bool fall_back_now = false;    // the first 404 has just been reported
    std::optional<bool> reported;  // `connected`, as the last device document had it
    int64_t last_attempt = 0;      // 0 makes the next one due
    int64_t last_activity = 0;
    std::optional<int64_t> last_format_restart;  // none once a frame has been delivered since
    int reconnect_seconds = 0;                   // as the owner last passed it
  };

  struct VideoFormat {
    int width = 1920;
    int height = 1080;
    int frame_rate = -1;
    transport::HostVideoCodec codec = transport::HostVideoCodec::kH264;
    bool key_frame_due = false;  // a frame of a new size was dropped, and none has followed
  };

  // input.cpp
  void NoteActivity() { link_.last_activity = UnixSeconds(); }
  void CloseIfSilent(int64_t now);
  void SetConnected(bool connected);
  void ReportConnection(int status);
  void HandleErrorStatus();
  void RecoverFrom(int error);
  void LogSessionMessages();
  bool FollowVideoFormat();
  bool AdoptCodec(const VideoMediaSessionPacketHandler& handler);
  bool AdoptPictureFormat(const VideoMediaSessionPacketHandler& handler);
  bool HasNewPictureSize(const VideoMediaSessionPacketHandler& handler) const;
  // The notice names the size when it is what changed.
  void RestartForNewFormat(bool new_size);

  // input_delivery.cpp
  bool HasUnexpectedSize(const VideoMediaSessionPacketHandler& handler) const;
  bool AdoptUnexpectedSize();
  void NoteCutPicture();

  std::string display_name_ = "Stream";
  const bool ignore_resolution_change_;
  Link link_;
  VideoFormat expected_;
  RecordRequests record_requests_;
  bool record_mark_ = false;
  bool motion_mark_ = false;
  bool cut_picture_logged_ = false;     // once for the life of the stream
  bool parameter_sets_logged_ = false;  // the same
  InputSettings input_settings_;
};

}  // namespace tolvik
