// One supervised stream of a camera: it connects when allowed and due, watches for silence,
// reconnects, tells the host of its connection and hands it the frames.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <memory>
#include <string>

#include "rtsp/session.h"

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

// Media records carry ModuleId() in their address words.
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
  void AllowConnect();
  bool connect_allowed() const;
  void Connect();
  // The next attempt is made at once when the stream was connected or `reconnect_now` is set, and
  // otherwise after the reconnect interval.
  void Disconnect(bool reconnect_now);

  // A frame was delivered since the last connection.
  bool connected() const;

  // Starts every log line.
  const std::string& display_name() const;
  void SetDisplayName(std::string name);

  int GetExpectedWidth() const;
  int GetExpectedHeight() const;
  void SetExpectedWidth(int width);
  void SetExpectedHeight(int height);

  // The marks of the video frames that follow.
  void SetRecordMark(bool mark);
  void SetMotionMark(bool mark);
  void ApplyRecordRequest(const TiXmlElement& request);
  bool HasActiveRecordRequest();

  InputSettings& settings();
  const InputSettings& settings() const;
  // Replaces an element of the settings with a deep copy of `source`, or with none.
  static void StoreElementClone(std::unique_ptr<TiXmlElement>& slot, const TiXmlElement* source);
};

}  // namespace tolvik
