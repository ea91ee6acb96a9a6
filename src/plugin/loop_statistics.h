// The lines that the loop logs once a minute about the two executors and about itself.
#pragma once

#include <chrono>

#include "plugin/executors.h"
#include "util/clock.h"

namespace tolvik {

inline unsigned WholeMilliseconds(std::chrono::nanoseconds duration) {
  return static_cast<unsigned>(std::chrono::floor<std::chrono::milliseconds>(duration).count());
}

class LoopStatistics {
 public:
  LoopStatistics(MonotonicTime loop_start, const Executors& executors)
      : executors_(executors), window_start_(loop_start), last_request_line_(loop_start) {}

  // At the end of each pass. Pass times count only once a device has existed.
  void RecordPass(MonotonicTime start, std::chrono::nanoseconds waited, bool has_devices);

 private:
  struct PassTimes {
    unsigned passes = 0;
    unsigned too_long = 0;
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds longest{0};

    void Add(std::chrono::nanoseconds processing);
    void Report() const;
  };

  void LogExecutors(MonotonicTime now);

  const Executors executors_;
  MonotonicTime window_start_;
  MonotonicTime last_request_line_;
  PassTimes times_;
  ipcam::ScheduleQueueStatistics last_schedule_{};
  ipcam::RequestQueueStatistics last_requests_{};
};

}  // namespace tolvik
