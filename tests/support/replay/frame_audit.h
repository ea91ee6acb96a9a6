// Checks, at the host, every frame that comes from a replayed clip.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string_view>

#include "support/replay/clip.h"
#include "util/clock.h"

namespace tolvik::test {

// What the calling thread has run for. Unlike the monotonic clock, it stands still while the thread
// waits or is kept from running, however busy the machine is.
std::chrono::nanoseconds ThreadTime();

struct FrameFaults {
  uint64_t lost = 0;
  uint64_t repeated = 0;  // or out of order
  uint64_t damaged = 0;   // or from another camera

  bool operator==(const FrameFaults&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FrameFaults& faults);

struct FrameTally {
  uint64_t sound = 0;
  FrameFaults faults;
  // When the first and the latest frame of the present run without a gap arrived.
  MonotonicTime unbroken_since;
  MonotonicTime latest;
  // Since ForgetGaps. The longest wait for the next sound frame, in the processor time of the
  // thread that brought the frames (the plug-in's loop): what the loop spent on other work in
  // between, but not the time it was kept from running. How late a frame came after its camera
  // made it, up to a constant that is the same for all frames of a camera: the least of these
  // only grows when the frames come more slowly than they are made, not when some are delayed.
  // And the largest frame of all.
  std::chrono::nanoseconds longest_wait{};
  MonotonicTime::duration least_lag = MonotonicTime::duration::max();
  size_t largest = 0;
};

// Device n must be showing camera n. Any thread may use it, and Check allocates nothing.
class FrameAudit {
 public:
  explicit FrameAudit(const Clip& clip) : clip_(clip) {}

  void Check(uint8_t device, std::string_view frame);

  FrameTally Tally(uint8_t device) const;

  // A new stream is opened twice, the second time once its format is known, which leaves a gap.
  // True when devices 1 to `count` are past that.
  bool AllSteady(int count) const;
  // Until each of these devices has delivered so many more sound frames, or patience is lost.
  bool AwaitFrames(uint8_t first, uint8_t last, uint64_t count) const;
  // Starts the longest wait, the least lag and the largest frame of every device anew. Waits are
  // timed only from the first call on.
  void ForgetGaps();

 private:
  struct Stream {
    FrameTally tally;
    uint32_t next_number = 0;
    std::chrono::nanoseconds latest_on_thread{};  // the processor time of the latest sound frame
  };

  const Clip& clip_;
  mutable std::mutex mutex_;
  std::array<Stream, 256> streams_;
  bool timing_waits_ = false;
};

}  // namespace tolvik::test
