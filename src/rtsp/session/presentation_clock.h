// From the presentation times of a camera's payloads to times on the plug-in's own clock.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "rtsp/session/track_choice.h"
#include "util/clock.h"

namespace tolvik {

enum class TimeSource {
  kCamera,
  kLocal,           // the time of arrival
  kLocalUntilRtcp,  // that, until a sender report has tied a track to the camera's clock
};

struct PayloadTime {
  WallTime presented;
  // In seconds. Known once RTCP has synchronised the track.
  std::optional<double> normal_play_time;
};

class PresentationClock {
 public:
  // The offset to the camera's clock outlives the session.
  void StartSession(TimeSource source);

  // The time of a payload that arrived at `now`, in Unix milliseconds.
  int64_t TimePayload(TrackKind kind, const PayloadTime& payload, WallTime now);

 private:
  int64_t AdjustPresentationTime(WallTime presented, WallTime now);

  TimeSource source_ = TimeSource::kCamera;
  std::array<WallTime, kTrackKindCount> first_{};  // the epoch until a track's first payload
  std::chrono::milliseconds offset_{0};            // shared, so that the tracks stay in step
};

}  // namespace tolvik
