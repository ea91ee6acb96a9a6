// Decides where a PTZ head goes. The operator comes first, then alarm presets, then the tour.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "camera/cgi/request_queue.h"
#include "camera/ptz/ptz_settings.h"

namespace tolvik {

enum class PtzOpcode : int {
  kZoomIn = 17,
  kZoomOut = 18,
  kZoomStop = 31,
  kPanStop = 32,
  kPanLeft = 33,
  kPanRight = 34,
  kTiltDown = 52,
  kTiltUp = 53,
  kTiltStop = 54,
  kStorePreset = 58,
  kRemovePreset = 59,
  kGotoPreset = 60,
};

// All times are Unix seconds.
class PtzControl {
 public:
  struct AlarmPreset {
    int preset = 0;
    int64_t end_time = 0;  // 0 while the alarm lasts
  };

  // All three must outlive this. `name` starts the log lines.
  PtzControl(const PtzSettings& settings, RequestQueue& queue, const std::string& name)
      : settings_(settings), queue_(queue), name_(name) {}

  // The camera's number for the head.
  int id() const { return id_; }
  void SetId(int id) { id_ = id; }

  // A speed is only noted, so that a burst of joystick moves ends up as one request.
  void ExecutePtzOpcode(PtzOpcode opcode, int parameter);

  // Of several alarms, the one with the smallest key holds the camera.
  void SetAlarmPreset(int key, AlarmPreset alarm) { alarm_presets_[key] = alarm; }
  void ClearAlarmPresets() { alarm_presets_.clear(); }

  // Once per pass. It queues nothing while other requests wait.
  void Service(int64_t now);

 private:
  struct Speeds {
    int pan = 0;
    int tilt = 0;
    int zoom = 0;

    bool operator==(const Speeds&) const = default;
  };

  void ExpireAlarmPresets(int64_t now);
  // Each tells whether it queued a request.
  bool ServicePtz(int64_t now);
  bool ServiceAlarmPresets(int64_t now);
  bool ServiceTour(int64_t now);

  bool IsMoving() const { return sent_ != Speeds{}; }
  bool IsIdle(int64_t now) const { return now - last_ptz_time_ >= settings_.tour.idle_seconds; }

  CgiRequest FormatPanTiltMove(int pan, int tilt) const;
  CgiRequest FormatPanTiltStop() const { return FormatPanTiltMove(0, 0); }
  CgiRequest FormatZoomMove(int zoom) const;
  CgiRequest FormatZoomStop() const { return FormatZoomMove(0); }

  void GotoDevicePreset(int preset) { QueuePresetCommand("gotodevicepreset", preset); }
  void StoreDevicePreset(int preset) { QueuePresetCommand("storedevicepreset", preset); }
  void RemoveDevicePreset(int preset) { QueuePresetCommand("removedevicepreset", preset); }
  void QueuePresetCommand(std::string_view command, int preset);

  const PtzSettings& settings_;
  RequestQueue& queue_;
  const std::string& name_;
  int id_ = 0;

  Speeds desired_;
  Speeds sent_;
  int64_t last_ptz_time_ = 0;  // of the last move, stop or alarm preset
  int last_preset_ = 0;

  std::map<int, AlarmPreset> alarm_presets_;
  bool alarm_hold_ = false;  // an alarm preset was sent, and no alarm has ended since

  int tour_position_ = 0;
  int64_t last_tour_step_ = 0;
};

}  // namespace tolvik
