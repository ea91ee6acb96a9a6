// Socket handlers, timers and event triggers, run on the caller's select sets. The scheduler never
// blocks and has no thread. It must outlive the transports, clients and sessions built on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "util/clock.h"
#include "util/fd_set.h"

namespace tolvik::transport {

class EventTrigger;

class FdSetTaskScheduler {
 public:
  static std::unique_ptr<FdSetTaskScheduler> createNew();

  // Adds the watched sockets and returns the highest of them, or -1 for none.
  int fdset(FdSets& sets);

  // Runs, once each, the handlers of the ready sockets, the due timers and the triggered events.
  void perform(const FdSets& ready);

  EventTrigger createEventTrigger(std::function<void()> handler);

 private:
  friend class TaskHandle;

  struct Task {
    std::function<void()> handler;
    int socket = -1;
    bool wants_write = false;
    bool triggered = false;
    MonotonicTime due = MonotonicTime::max();
    bool abandoned = false;  // its handle is gone
  };

  std::shared_ptr<Task> Add(std::function<void()> handler);

  std::vector<std::shared_ptr<Task>> tasks_;
};

// Owns one handler of a scheduler. Once the handle is gone the handler is never called again; any
// handler may destroy any handle, its own included.
class TaskHandle {
 public:
  TaskHandle(FdSetTaskScheduler& scheduler, std::function<void()> handler)
      : task_(scheduler.Add(std::move(handler))) {}
  TaskHandle(const TaskHandle&) = delete;
  TaskHandle& operator=(const TaskHandle&) = delete;
  ~TaskHandle() { task_->abandoned = true; }

 protected:
  const std::shared_ptr<FdSetTaskScheduler::Task> task_;
};

// Calls its handler while a socket is readable or, if asked, writable. Readiness is only a hint.
class SocketWatch : public TaskHandle {
 public:
  using TaskHandle::TaskHandle;

  void Watch(int socket, bool wants_write = false) {
    task_->socket = socket;
    task_->wants_write = wants_write;
  }
  void Stop() { Watch(-1); }
};

// Calls its handler once for each start, in the first step at or after the time.
class Timer : public TaskHandle {
 public:
  using TaskHandle::TaskHandle;

  void StartAt(MonotonicTime due) { task_->due = due; }
  void Start(std::chrono::microseconds delay) { StartAt(MonotonicNow() + delay); }
  void Stop() { StartAt(MonotonicTime::max()); }
  bool running() const { return task_->due != MonotonicTime::max(); }
};

// Calls its handler in the next step, once however often it was triggered until then.
class EventTrigger : public TaskHandle {
 public:
  using TaskHandle::TaskHandle;

  void triggerEvent() { task_->triggered = true; }
};

}  // namespace tolvik::transport
