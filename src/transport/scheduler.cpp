/*
 * Runs handlers in steps that the caller drives: fdset collects the sockets, the caller waits on
 * them, and perform runs what is ready. A handle that goes away only marks its task as abandoned;
 * the next fdset takes the task off the list.
 */
#include "transport/scheduler.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tolvik::transport {

std::unique_ptr<FdSetTaskScheduler> FdSetTaskScheduler::createNew() {
  return std::make_unique<FdSetTaskScheduler>();
}

int FdSetTaskScheduler::fdset(FdSets& sets) {
  std::erase_if(tasks_, [](const std::shared_ptr<Task>& task) { return task->abandoned; });

  int highest = -1;
  for (const std::shared_ptr<Task>& task : tasks_) {
    if (task->socket < 0) continue;
    sets.read.Add(task->socket);
    if (task->wants_write) sets.write.Add(task->socket);
    highest = std::max(highest, task->socket);
  }
  return highest;
}

void FdSetTaskScheduler::perform(const FdSets& ready) {
  std::optional<MonotonicTime> now;  // read once, and only when a timer runs
  const auto take_turn = [&](Task& task) {
    if (task.socket >= 0) {
      return ready.read.Contains(task.socket) ||
             (task.wants_write && ready.write.Contains(task.socket));
    }
    if (task.due == MonotonicTime::max()) return std::exchange(task.triggered, false);
    if (!now) now = MonotonicNow();
    if (task.due > *now) return false;
    // Cleared before the handler runs, so that the handler can start the same timer again.
    task.due = MonotonicTime::max();
    return true;
  };

  // By index, as handlers add tasks. Those wait for the next step.
  const size_t count = tasks_.size();
  // The list can also shrink meanwhile, if a handler calls fdset, so its present size is checked
  // as well.
  for (size_t i = 0; i < std::min(count, tasks_.size()); ++i) {
    if (tasks_[i]->abandoned || !take_turn(*tasks_[i])) continue;
    // This copy keeps the task and its handler alive while it runs, even if the handler destroys
    // its own handle.
    const std::shared_ptr<Task> running = tasks_[i];
    running->handler();
  }
}

EventTrigger FdSetTaskScheduler::createEventTrigger(std::function<void()> handler) {
  return {*this, std::move(handler)};
}

std::shared_ptr<FdSetTaskScheduler::Task> FdSetTaskScheduler::Add(std::function<void()> handler) {
  return tasks_.emplace_back(std::make_shared<Task>(Task{.handler = std::move(handler)}));
}

}  // namespace tolvik::transport
