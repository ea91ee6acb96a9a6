// Checks, at the host, every frame that comes from a replayed clip.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string_view>

#include "support/replay/clip.h"
#include "util/clock.h"

namespace tolvik::test {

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
  // Since ForgetGaps: the longest wait for the next sound frame, and the largest frame of all.
  MonotonicTime::duration longest_wait{};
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
  // Starts the longest wait and the largest frame of every device anew.
  void ForgetGaps();

 private:
  struct Stream {
    FrameTally tally;
    uint32_t next_number = 0;
  };

  const Clip& clip_;
  mutable std::mutex mutex_;
  std::array<Stream, 256> streams_;
};

}  // namespace tolvik::test
