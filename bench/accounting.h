// What the kernel charges to a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "util/clock.h"

namespace tolvik::bench {

using Seconds = std::chrono::duration<double>;

// User and system time of all threads of some processes, from the moment that it is made.
class CpuMeter {
 public:
  explicit CpuMeter(std::vector<pid_t> processes);

  // 1 is one core kept busy.
  double Cores() const;

 private:
  Seconds Used() const;

  const std::vector<pid_t> processes_;
  const Seconds used_before_ = Used();
  const MonotonicTime start_ = MonotonicNow();
};

// The resident pages that this process shares with no other.
int64_t PrivateBytes();

}  // namespace tolvik::bench
