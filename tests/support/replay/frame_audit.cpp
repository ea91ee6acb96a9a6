/*
 * Compares every received frame with the clip picture that its stamp names, and keeps a tally for
 * each device of sound, lost, repeated and damaged frames and of their timing. One mutex guards
 * the tallies, so a test can poll them while frames arrive on another thread.
 */
#include "support/replay/frame_audit.h"

#include <time.h>

#include <algorithm>
#include <map>
#include <ostream>

#include "support/loopback.h"

namespace tolvik::test {

// The processor time of the calling thread, which stands still while the thread sleeps.
std::chrono::nanoseconds ThreadTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::ostream& operator<<(std::ostream& out, const FrameFaults& faults) {
  return out << faults.lost << " lost, " << faults.repeated << " repeated, " << faults.damaged
             << " damaged";
}

void FrameAudit::Check(uint8_t device, std::string_view frame) {
  const std::optional<FrameStamp> stamp = FrameStamp::Read(frame);
  // The whole frame is compared before the lock is taken, so readers wait only for the
  // bookkeeping.
  const bool intact =
      stamp && stamp->camera == device &&
      frame.substr(0, frame.size() - FrameStamp::kSize) == clip_.picture(stamp->number).annex_b;

  const std::lock_guard lock(mutex_);
  auto& [tally, next_number, latest_on_thread] = streams_[device];
  tally.largest = std::max(tally.largest, frame.size());
  if (!intact) {
    // next_number stays put, so a damaged frame is also counted as lost when a later sound one
    // arrives.
    ++tally.faults.damaged;
  } else if (stamp->number < next_number) {
    // With 8 due next, a second 7 counts here, and so does a 5 that comes late.
    ++tally.faults.repeated;
  } else {
    const MonotonicTime now = MonotonicNow();
    // A system call that costs about a microsecond, which the benchmark's loop does not pay.
    if (timing_waits_) {
      const std::chrono::nanoseconds on_thread = ThreadTime();
      // The first timed frame only sets the mark, having no earlier one to measure from.
      if (latest_on_thread != std::chrono::nanoseconds::zero()) {
        tally.longest_wait = std::max(tally.longest_wait, on_thread - latest_on_thread);
      }
      latest_on_thread = on_thread;
    }
    // Frame 25 is due 1 second after frame 0. Taking that off leaves the same value for all frames
    // that are equally late, and the smallest belongs to the promptest.
    tally.least_lag =
        std::min(tally.least_lag, now.time_since_epoch() - stamp->number * kReplayFrameTime);
    tally.latest = now;
    if (tally.sound == 0 || stamp->number != next_number) tally.unbroken_since = tally.latest;
    // The first sound frame may have any number, as watching can begin in midstream. After that,
    // 11 arriving when 8 was due adds 3.
    if (tally.sound > 0) tally.faults.lost += stamp->number - next_number;
    ++tally.sound;
    next_number = stamp->number + 1;
  }
}

// Starts the timing of waits and clears the extremes, but keeps the counts and faults.
void FrameAudit::ForgetGaps() {
  const std::lock_guard lock(mutex_);
  timing_waits_ = true;
  for (Stream& stream : streams_) {
    stream.tally.longest_wait = {};
    stream.tally.least_lag = MonotonicTime::duration::max();
    stream.tally.largest = 0;
  }
}

FrameTally FrameAudit::Tally(uint8_t device) const {
  const std::lock_guard lock(mutex_);
  return streams_[device].tally;
}

bool FrameAudit::AllSteady(int count) const {
  const std::lock_guard lock(mutex_);
  // Devices are numbered from 1, so element 0 is passed over. The run is measured up to the latest
  // frame, not up to now.
  return std::all_of(&streams_[1], &streams_[1] + count, [](const Stream& stream) {
    return stream.tally.latest - stream.tally.unbroken_since >= std::chrono::milliseconds(500);
  });
}

bool FrameAudit::AwaitFrames(uint8_t first, uint8_t last, uint64_t count) const {
  std::map<uint8_t, uint64_t> goals;
  // The goals are fixed first, so only frames from now on count. The int counter lets the loop end
  // even when `last` is 255, and Tally takes the lock itself, so it must not be held here.
  for (int device = first; device <= last; ++device) goals[device] = Tally(device).sound + count;
  const auto reached = [this](const auto& goal) { return Tally(goal.first).sound >= goal.second; };
  return WaitUntil([&] { return std::ranges::all_of(goals, reached); });
}

}  // namespace tolvik::test
