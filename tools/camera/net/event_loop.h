// One thread that serves the sockets of any number of simulated cameras.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "util/unique_fd.h"

namespace tolvik::sim {

class EventLoop {
 public:
  // A descriptor and its handler, which is called whenever the descriptor may have become readable
  // or writable and must then use it until it would block. Make and end one under the loop's lock.
  class Watch {
   public:
    Watch(EventLoop& loop, UniqueFd fd, std::function<void()> handler);
    Watch(const Watch&) = delete;
    ~Watch();

    int fd() const { return fd_.get(); }

   private:
    EventLoop& loop_;
    const UniqueFd fd_;
  };

  EventLoop();
  ~EventLoop();

  // Handlers run under this lock. Other threads take it to touch what the handlers touch.
  [[nodiscard]] std::unique_lock<std::mutex> Lock() { return std::unique_lock(mutex_); }

 private:
  void Run();

  const UniqueFd epoll_;
  const UniqueFd stop_;
  std::mutex mutex_;
  std::map<int, std::function<void()>> handlers_;
  std::thread thread_;
};

}  // namespace tolvik::sim
