#include "http/delayed_executor.h"

#include <algorithm>
#include <utility>

#include "util/clock.h"

namespace tolvik::ipcam {

IDelayedExecution* GetDelayedExecutor() { return CDelayedExecutor::Instance().get(); }

const std::shared_ptr<CDelayedExecutor>& CDelayedExecutor::Instance() {
  static const auto instance = std::make_shared<CDelayedExecutor>();
  return instance;
}

int32_t CDelayedExecutor::Schedule(uint32_t delay_ms, Task task) {
  if (!task) return kNoSlot;
  const int32_t id = entries_.Add({Now() + delay_ms, std::move(task)});
  if (id == kNoSlot) return kNoSlot;
  ++queued_;
  peak_ = std::max(peak_, ++waiting_);
  return id;
}

void CDelayedExecutor::RunOne() {
  const uint32_t now = Now();
  for (int32_t id = 1; id <= entries_.size(); ++id) {
    if (RunIfDue(id, now)) return;
  }
}

void CDelayedExecutor::RunAll() {
  const uint32_t now = Now();
  for (int32_t id = 1; id <= entries_.size(); ++id) RunIfDue(id, now);
}

bool CDelayedExecutor::RunIfDue(int32_t id, uint32_t now) {
  ScheduleEntry* entry = entries_.Find(id);
  if (!entry || !entry->task || static_cast<int32_t>(now - entry->due) < 0) return false;
  --waiting_;
  ++performed_;
  // The task leaves the table to run, out of reach of Cancel and of the table's growth, while its
  // id stays taken.
  const Task task = std::exchange(entry->task, nullptr);
  task();
  entries_.Take(id);
  return true;
}

void CDelayedExecutor::Cancel(int32_t id) {
  const ScheduleEntry* entry = entries_.Find(id);
  if (!entry || !entry->task) return;
  --waiting_;
  entries_.Take(id);
}

uint32_t CDelayedExecutor::Now() { return GetTickCountMs(); }

ScheduleQueueStatistics CDelayedExecutor::GetStatistics() {
  return {.waiting = waiting_,
          .peak = peak_,
          .in_use = entries_.Scan().in_use,
          .limit = static_cast<uint32_t>(entries_.limit()),
          .queued = std::exchange(queued_, 0),
          .performed = std::exchange(performed_, 0),
          .size = static_cast<uint32_t>(entries_.size())};
}

}  // namespace tolvik::ipcam
