// Takes over the plug-in's clocks while it lives, so that no test waits for a time-out.
#pragma once

#include <atomic>
#include <chrono>

#include "util/clock.h"

namespace tolvik::test {

class SteppedClock : public ClockSource {
 public:
  enum Mode {
    kRunning,  // real time passes too: for tests with a live peer
    kFrozen,   // starts on a whole second and moves only by Step; a sleep is a step
  };

  explicit SteppedClock(Mode mode = kRunning) : mode_(mode) { SetClockSource(this); }
  ~SteppedClock() override { SetClockSource(nullptr); }

  void Step(std::chrono::microseconds duration) { stepped_ += duration.count(); }
  // From now on each reading of the monotonic clock moves both clocks on by `tick` first, as if
  // the work between two readings took that long: a frozen clock then lets the code's own bounds
  // on time take effect, as a slow machine would.
  void TickEachReading(std::chrono::microseconds tick) { tick_ = tick.count(); }

  WallTime Wall() override {
    return (mode_ == kFrozen ? wall_start_ : ClockSource::Wall()) + Stepped();
  }
  MonotonicTime Monotonic() override {
    stepped_ += tick_;
    return (mode_ == kFrozen ? monotonic_start_ : ClockSource::Monotonic()) + Stepped();
  }
  void Sleep(std::chrono::milliseconds duration) override {
    mode_ == kFrozen ? Step(duration) : ClockSource::Sleep(duration);
  }

 private:
  std::chrono::microseconds Stepped() const { return std::chrono::microseconds(stepped_); }

  const Mode mode_;
  const WallTime wall_start_ = std::chrono::floor<std::chrono::seconds>(ClockSource::Wall());
  const MonotonicTime monotonic_start_ =
      std::chrono::floor<std::chrono::seconds>(ClockSource::Monotonic());
  std::atomic<int64_t> stepped_ = 0;
  std::atomic<int64_t> tick_ = 0;
};

}  // namespace tolvik::test
