// Runs small tasks some milliseconds later, on the thread of the processing loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "http/slot_table.h"

namespace tolvik::ipcam {

struct ScheduleQueueStatistics {
  uint32_t waiting = 0;
  uint32_t peak = 0;
  uint32_t in_use = 0;
  uint32_t limit = 0;
  uint32_t queued = 0;     // since the statistics were last read
  uint32_t performed = 0;  // likewise
  uint32_t size = 0;

  bool operator==(const ScheduleQueueStatistics&) const = default;
};

class IDelayedExecution {
 public:
  using Task = std::function<void()>;

  virtual ~IDelayedExecution() = default;

  // Takes effect the next time that the table must grow.
  virtual void SetMaxEntries(uint32_t limit) = 0;
  // The entry's id, or kNoSlot when the task is not stored. The delay must be below 2^31 ms.
  virtual int32_t Schedule(uint32_t delay_ms, Task task) = 0;
  // Tasks may call Schedule and Cancel.
  virtual void RunOne() = 0;
  virtual void RunAll() = 0;
  // Does nothing for a task that is running or has run.
  virtual void Cancel(int32_t id) = 0;
  // Milliseconds on a scale that wraps.
  virtual uint32_t Now() = 0;
  virtual ScheduleQueueStatistics GetStatistics() = 0;
  virtual bool HasPending() = 0;
};

IDelayedExecution* GetDelayedExecutor();

struct ScheduleEntry {
  uint32_t due = 0;
  IDelayedExecution::Task task;  // empty while it runs
};

class CDelayedExecutor : public IDelayedExecution {
 public:
  // Shared, so that a user which outlives the static objects can still cancel its tasks.
  static const std::shared_ptr<CDelayedExecutor>& Instance();

  void SetMaxEntries(uint32_t limit) override { entries_.SetLimit(limit); }
  int32_t Schedule(uint32_t delay_ms, Task task) override;
  void RunOne() override;
  void RunAll() override;
  void Cancel(int32_t id) override;
  uint32_t Now() override;
  ScheduleQueueStatistics GetStatistics() override;
  bool HasPending() override { return waiting_ != 0; }

 private:
  bool RunIfDue(int32_t id, uint32_t now);

  SlotTable<ScheduleEntry> entries_;
  uint32_t waiting_ = 0;
  uint32_t peak_ = 0;
  uint32_t queued_ = 0;
  uint32_t performed_ = 0;
};

}  // namespace tolvik::ipcam
