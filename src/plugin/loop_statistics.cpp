#include "plugin/loop_statistics.h"

#include <algorithm>
#include <utility>

#include "host/log.h"

namespace tolvik {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindow = 60s;
constexpr auto kRepeatUnchangedAfter = 1h;
constexpr auto kLongestGoodPass = 32ms;

void LogSchedule(const ipcam::ScheduleQueueStatistics& now) {
  Log(LogLevel::kInfo,
      "Schedule queue - %u performed, %u queued, %u waiting, %u max, %u in use, %u size, %u limit.",
      now.performed, now.queued, now.waiting, now.peak, now.in_use, now.size, now.limit);
}

void LogRequests(const ipcam::RequestQueueStatistics& now) {
  Log(now.active == now.in_use ? LogLevel::kInfo : LogLevel::kError,
      "Network request queue - %u active, %u max active, %u in use, %u low, %u high, %u size, "
      "%u limit.",
      now.active, now.peak, now.in_use, now.low, now.high, now.size, now.limit);
}

}  // namespace

void LoopStatistics::RecordPass(MonotonicTime start, std::chrono::nanoseconds waited,
                                bool has_devices) {
  ++times_.passes;
  const bool closes_window = start - window_start_ >= kWindow;
  if (closes_window) {
    LogExecutors(start);
    window_start_ = start;
  }
  if (!has_devices) return;
  times_.Add(MonotonicNow() - start - waited);
  if (closes_window) std::exchange(times_, {}).Report();
}

void LoopStatistics::LogExecutors(MonotonicTime now) {
  const bool repeat = now - last_request_line_ >= kRepeatUnchangedAfter;

  const auto schedule = executors_.tasks.GetStatistics();
  if (std::exchange(last_schedule_, schedule) != schedule || repeat) LogSchedule(schedule);

  const auto requests = executors_.requests.GetStatistics();
  if (std::exchange(last_requests_, requests) != requests || repeat) {
    LogRequests(requests);
    last_request_line_ = now;
  }
}

void LoopStatistics::PassTimes::Add(std::chrono::nanoseconds processing) {
  total += processing;
  if (processing <= kLongestGoodPass) return;
  ++too_long;
  longest = std::max(longest, processing);
}

void LoopStatistics::PassTimes::Report() const {
  if (too_long > 0) {
    Log(LogLevel::kNotice,
        "The processing loop has taken too long %u times. The longest time was %ums for "
        "%u passes.",
        too_long, WholeMilliseconds(longest), passes);
  } else {
    Log(LogLevel::kInfo,
        "The processing loop performed %u passes and took %ums to process the data.", passes,
        WholeMilliseconds(total));
  }
}

}  // namespace tolvik
