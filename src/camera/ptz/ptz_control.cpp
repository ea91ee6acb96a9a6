#include "camera/ptz/ptz_control.h"

#include "camera/ptz/speeds.h"
#include "host/log.h"
#include "util/concat.h"
#include "util/numbers.h"

namespace tolvik {

void PtzControl::ExecutePtzOpcode(PtzOpcode opcode, int parameter) {
  // The host counts its speeds from 0.
  const int forward = SaturateToInt(int64_t{parameter} + 1);
  const int backward = -forward;
  // clang-format off
  switch (opcode) {
    case PtzOpcode::kZoomIn:       desired_.zoom = forward; break;
    case PtzOpcode::kZoomOut:      desired_.zoom = backward; break;
    case PtzOpcode::kZoomStop:     desired_.zoom = 0; break;
    case PtzOpcode::kPanRight:     desired_.pan = forward; break;
    case PtzOpcode::kPanLeft:      desired_.pan = backward; break;
    case PtzOpcode::kPanStop:      desired_.pan = 0; break;
    case PtzOpcode::kTiltUp:       desired_.tilt = forward; break;
    case PtzOpcode::kTiltDown:     desired_.tilt = backward; break;
    case PtzOpcode::kTiltStop:     desired_.tilt = 0; break;
    case PtzOpcode::kStorePreset:  StoreDevicePreset(parameter); break;
    case PtzOpcode::kRemovePreset: RemoveDevicePreset(parameter); break;
    case PtzOpcode::kGotoPreset:   GotoDevicePreset(parameter); break;
  }
  // clang-format on
  last_preset_ = opcode == PtzOpcode::kGotoPreset ? parameter : 0;
}

void PtzControl::Service(int64_t now) {
  ExpireAlarmPresets(now);
  if (queue_.empty() && !ServicePtz(now) && !ServiceAlarmPresets(now)) ServiceTour(now);
}

void PtzControl::ExpireAlarmPresets(int64_t now) {
  const auto has_ended = [now](const auto& entry) {
    return entry.second.end_time != 0 && entry.second.end_time <= now;
  };
  if (std::erase_if(alarm_presets_, has_ended) > 0) alarm_hold_ = false;
}

bool PtzControl::ServicePtz(int64_t now) {
  if (desired_ == sent_) return false;
  const auto [pan, tilt, zoom] = desired_;
  if (pan != sent_.pan || tilt != sent_.tilt) {
    queue_.QueueCommand(pan == 0 && tilt == 0
                            ? FormatPanTiltStop()
                            : FormatPanTiltMove(ConvertPanSpeed(pan), ConvertTiltSpeed(tilt)));
  }
  if (zoom != sent_.zoom) {
    queue_.QueueCommand(zoom == 0 ? FormatZoomStop() : FormatZoomMove(ConvertZoomSpeed(zoom)));
  }
  sent_ = desired_;
  last_ptz_time_ = now;
  return true;
}

bool PtzControl::ServiceAlarmPresets(int64_t now) {
  if (IsMoving() || alarm_presets_.empty() || (alarm_hold_ && !IsIdle(now))) return false;
  const int preset = alarm_presets_.begin()->second.preset;
  if (preset == last_preset_ && now == last_ptz_time_) return false;

  last_preset_ = preset;
  Log(LogLevel::kTrace, "%s alarm preset %d", name_.c_str(), preset);
  GotoDevicePreset(preset);
  alarm_hold_ = true;
  last_ptz_time_ = now;
  return true;
}

bool PtzControl::ServiceTour(int64_t now) {
  const PtzTour& tour = settings_.tour;
  if (IsMoving() || !tour.enabled || now - last_tour_step_ < tour.dwell_seconds || !IsIdle(now)) {
    return false;
  }
  tour_position_ = (tour_position_ + 1) % PtzTour::kPositions;
  const int preset = tour.presets[tour_position_];
  if (preset == 0) return false;  // the next pass tries the next position

  last_preset_ = preset;
  Log(LogLevel::kTrace, "%s tour position %d", name_.c_str(), tour_position_);
  GotoDevicePreset(preset);
  last_tour_step_ = now;
  return true;
}

CgiRequest PtzControl::FormatPanTiltMove(int pan, int tilt) const {
  return PtzRequest(id_, Concat("cpantiltmove=", pan, ",", tilt));
}

CgiRequest PtzControl::FormatZoomMove(int zoom) const {
  return PtzRequest(id_, Concat("czoommove=", zoom));
}

void PtzControl::QueuePresetCommand(std::string_view command, int preset) {
  queue_.QueueCommand(PtzRequest(id_, Concat(command, "=", preset)));
}

}  // namespace tolvik
