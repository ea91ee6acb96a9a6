#include "util/clock.h"

#include <thread>
#include <utility>

namespace tolvik {
namespace {

using std::chrono::floor;
using std::chrono::milliseconds;

ClockSource system_source;
ClockSource* current_source = &system_source;

}  // namespace

WallTime ClockSource::Wall() { return floor<WallTime::duration>(std::chrono::system_clock::now()); }
MonotonicTime ClockSource::Monotonic() { return std::chrono::steady_clock::now(); }
void ClockSource::Sleep(milliseconds duration) { std::this_thread::sleep_for(duration); }

void SetClockSource(ClockSource* source) { current_source = source ? source : &system_source; }

WallTime WallNow() { return current_source->Wall(); }
MonotonicTime MonotonicNow() { return current_source->Monotonic(); }
void SleepFor(milliseconds duration) { current_source->Sleep(duration); }

int64_t UnixSeconds() { return floor<std::chrono::seconds>(WallNow().time_since_epoch()).count(); }
int64_t UnixMilliseconds() { return floor<milliseconds>(WallNow().time_since_epoch()).count(); }

uint32_t GetTickCountMs() {
  return static_cast<uint32_t>(floor<milliseconds>(MonotonicNow().time_since_epoch()).count());
}

bool HasElapsedMs(uint32_t start, uint32_t period) { return GetTickCountMs() - start >= period; }

int32_t TakeElapsedMs(uint32_t& last) {
  const uint32_t now = GetTickCountMs();
  return static_cast<int32_t>(now - std::exchange(last, now));
}

}  // namespace tolvik
