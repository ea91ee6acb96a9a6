#include "rtsp/session/presentation_clock.h"

#include <cmath>

namespace tolvik {
namespace {

using std::chrono::floor;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A camera whose clock is off by this much is not believed.
constexpr seconds kRebaseDistance{61};
// A play time comes from the camera, and must stay far from overflow.
constexpr double kPlayTimeLimit = 1e11;

// Until its first sender report a track runs on our clock. When the camera's clock turns out to be
// behind, the play time keeps the track from jumping back before its own start.
WallTime WithoutJumpBack(WallTime presented, WallTime first, double play_time) {
  const bool usable = play_time != 0 && std::abs(play_time) < kPlayTimeLimit;
  if (!usable || floor<seconds>(first) <= floor<seconds>(presented)) return presented;
  return first + floor<WallTime::duration>(std::chrono::duration<double>(play_time));
}

}  // namespace

void PresentationClock::StartSession(TimeSource source) {
  source_ = source;
  first_ = {};
}

int64_t PresentationClock::TimePayload(TrackKind kind, const PayloadTime& payload, WallTime now) {
  WallTime presented = payload.presented;
  WallTime& first = first_[static_cast<size_t>(kind)];
  if (first == WallTime()) first = presented;

  if (payload.normal_play_time) {
    presented = WithoutJumpBack(presented, first, *payload.normal_play_time);
    if (source_ == TimeSource::kLocalUntilRtcp) source_ = TimeSource::kCamera;
  }
  return AdjustPresentationTime(presented, now);
}

int64_t PresentationClock::AdjustPresentationTime(WallTime presented, WallTime now) {
  const auto local = floor<milliseconds>(now.time_since_epoch());
  if (source_ != TimeSource::kCamera) return local.count();

  const auto camera = floor<milliseconds>(presented.time_since_epoch());
  const bool unset = floor<seconds>(camera).count() == 0;
  if (unset || abs(local - (camera + offset_)) >= kRebaseDistance) offset_ = local - camera;
  return (camera + offset_).count();
}

}  // namespace tolvik
