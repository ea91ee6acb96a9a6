/*
 * Takes CPU time from the kernel's clock for each process and memory from procfs. Both throw when
 * the source cannot be read, so a missing figure never passes for zero.
 */
#include "bench/accounting.h"

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::bench {

// used_before_ and start_ get their values from the initialisers in the header. They must stay
// declared after processes_, because Used() reads it.
CpuMeter::CpuMeter(std::vector<pid_t> processes) : processes_(std::move(processes)) {}

// 2 s of CPU time in 4 s of real time give 0.5.
double CpuMeter::Cores() const { return (Used() - used_before_) / (MonotonicNow() - start_); }

// The scheduler's own count, in nanoseconds; /proc/<pid>/stat has it only in hundredths of a
// second.
Seconds CpuMeter::Used() const {
  Seconds total{0};
  for (const pid_t process : processes_) {
    clockid_t clock{};
    timespec used{};
    if (::clock_getcpuclockid(process, &clock) != 0 || ::clock_gettime(clock, &used) != 0) {
      throw std::runtime_error("no CPU time for process " + std::to_string(process));
    }
    total += std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
  }
  return total;
}

int64_t PrivateBytes() {
  std::ifstream totals("/proc/self/smaps_rollup");
  if (!totals) throw std::runtime_error("cannot read /proc/self/smaps_rollup");
  int64_t kibibytes = 0;
  for (std::string line; std::getline(totals, line);) {
    std::string_view value = line;
    // Clean and dirty private pages have a line each: 300 kB and 700 kB add up to 1000, which
    // returns 1024000.
    if (TakeUntil(value, ':').starts_with("Private_")) kibibytes += DecimalOrZero(value);
  }
  return kibibytes * 1024;
}

}  // namespace tolvik::bench
