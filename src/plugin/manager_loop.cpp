// The processing loop: one select over every socket of the plug-in.

#include <algorithm>
#include <cerrno>

#include "host/log.h"
#include "plugin/loop_statistics.h"
#include "plugin/manager.h"
#include "util/clock.h"

namespace tolvik {

using namespace std::chrono_literals;

void ipManager::ProcessingLoop() {
  // However the loop ends, no host thread may be left waiting for room in the queue.
  struct AbandonAtExit {
    MessageQueue<Msg>& queue;
    ~AbandonAtExit() { queue.Abandon(); }
  } const guard{queue_};
  // An exception that ended an earlier run left the queue abandoned.
  queue_.Resume();

  running_ = true;
  LoopStatistics statistics(MonotonicNow(), executors_);
  while (!stop_) {
    const MonotonicTime start = MonotonicNow();
    HandleWaitingMessages();
    const std::chrono::nanoseconds waited = RunSelectPass();
    statistics.RecordPass(start, waited, has_devices_);
  }
  running_ = false;
}

std::chrono::nanoseconds ipManager::RunSelectPass() {
  bool changed = false;
  int highest = PrepareSockets();
  highest = std::max(highest, RunHttpTransfers(changed));

  std::chrono::nanoseconds waited{0};
  if (highest < 0) {
    Idle(changed);
  } else {
    waited = ServeSockets(highest, changed);
  }

  const TimeStamp now = TimeStamp::Now();
  ForEachDevice([&](ipDevice& device) { device.OnClockTick(now); });
  return waited;
}

int ipManager::PrepareSockets() {
  sets_.Clear();
  int highest = std::max(identity_.PrepareFdSets(sets_), -1);
  ForEachDevice([&](ipDevice& device) {
    has_devices_ = true;
    highest = std::max(highest, device.PrepareFdSets(sets_));
  });
  return highest;
}

// Returns the highest descriptor that the transfers wait on.
int ipManager::RunHttpTransfers(bool& changed) {
  const MonotonicTime start = MonotonicNow();
  changed = executors_.requests.Perform();
  const int highest = executors_.requests.PrepareFdSets(sets_);
  const std::chrono::nanoseconds taken = MonotonicNow() - start;
  if (taken > 20ms) Log(LogLevel::kNotice, "HTTP processing took %ums", WholeMilliseconds(taken));
  return highest;
}

void ipManager::Idle(bool changed) {
  if (changed) SendDevicesDocument();
  if (executors_.tasks.HasPending()) {
    SleepFor(200ms);
    executors_.tasks.RunAll();
  } else {
    SleepFor(1000ms);
  }
}

std::chrono::nanoseconds ipManager::ServeSockets(int highest, bool changed) {
  const MonotonicTime start = MonotonicNow();
  const int result = identity_.Select(highest + 1, sets_);
  const int error = errno;
  const std::chrono::nanoseconds waited = MonotonicNow() - start;

  if (result >= 0) {
    changed |= identity_.ProcessFdSets(sets_);
    ForEachDevice([&](ipDevice& device) { changed |= device.ProcessFdSets(sets_); });
    executors_.tasks.RunAll();
    if (changed) SendDevicesDocument();
  } else if (error != EINTR) {
    Log(LogLevel::kError, "select error %d", error);
    executors_.tasks.RunAll();
  }
  return waited;
}

}  // namespace tolvik
