// The one place where the wall clock and the monotonic clock are read, so a test can step them.
#pragma once

#include <chrono>
#include <cstdint>

namespace tolvik {

using WallTime = std::chrono::sys_time<std::chrono::microseconds>;
using MonotonicTime = std::chrono::steady_clock::time_point;

// The system's clocks. A test derives from this and installs the result with SetClockSource.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual WallTime Wall();
  virtual MonotonicTime Monotonic();
  virtual void Sleep(std::chrono::milliseconds duration);
};

// Null returns to the system's clocks.
void SetClockSource(ClockSource* source);

WallTime WallNow();
MonotonicTime MonotonicNow();
void SleepFor(std::chrono::milliseconds duration);

// The wall clock since the Unix epoch.
int64_t UnixSeconds();
int64_t UnixMilliseconds();

// A moment as the host's records and documents carry it.
struct TimeStamp {
  uint64_t seconds = 0;  // since the Unix epoch
  uint16_t milliseconds = 0;

  static TimeStamp FromUnixMilliseconds(uint64_t total) {
    return {total / 1000, static_cast<uint16_t>(total % 1000)};
  }
  static TimeStamp Now() { return FromUnixMilliseconds(UnixMilliseconds()); }

  bool operator==(const TimeStamp&) const = default;
};

// The monotonic clock in milliseconds. It wraps every 49.7 days: compare ticks only through the
// two functions that follow.
uint32_t GetTickCountMs();
bool HasElapsedMs(uint32_t start, uint32_t period);
// The time since `last`, which is then set to now.
int32_t TakeElapsedMs(uint32_t& last);

}  // namespace tolvik
