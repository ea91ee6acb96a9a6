// From the time stamps of one RTP stream to presentation times.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "util/clock.h"

namespace tolvik::transport {

// Times are on our clock, counted from the first time stamp, until a sender report ties the time
// stamps to the camera's clock.
class RtpTimeline {
 public:
  explicit RtpTimeline(uint32_t clock_rate) : clock_rate_(clock_rate) {}

  // Time stamps may wrap, and may step back as those of B-frames do.
  WallTime TimeOf(uint32_t timestamp);

  // Takes effect with the next time stamp that differs: the units of one picture keep one time.
  void Synchronise(uint32_t timestamp, WallTime camera_time);
  bool synchronised() const { return synchronised_; }

  // The sender has started over, with time stamps that have nothing to do with the earlier ones.
  void Restart();

  // The seconds since the first time stamp, for a time that TimeOf has just given.
  double NormalPlayTime(WallTime time) const;

 private:
  struct Point {
    uint32_t timestamp;
    WallTime time;
  };

  void Advance(uint32_t timestamp);
  void Anchor(const Point& anchor, uint32_t timestamp);
  WallTime CurrentTime() const;

  uint32_t clock_rate_;
  std::optional<Point> latest_;
  std::optional<Point> report_;  // waits to take effect
  bool synchronised_ = false;

  // Counted from one point, so that rounding does not add up.
  WallTime anchor_time_;
  int64_t ticks_since_anchor_ = 0;

  std::optional<WallTime> play_start_;        // on our clock
  std::chrono::microseconds clock_shift_{0};  // by how much the first report moved the times
};

}  // namespace tolvik::transport
