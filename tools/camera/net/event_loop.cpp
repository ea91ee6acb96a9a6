/*
 * Waits on epoll in one thread and calls the handler of each descriptor that has an event. Watches
 * add and remove entries in the handler table, which the loop reads under the same lock. The
 * destructor wakes the thread through an eventfd and joins it, so it must run neither in a handler
 * nor under the lock.
 */
#include "tools/camera/net/event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <array>
#include <system_error>

namespace tolvik::sim {
namespace {

void Add(int epoll, int fd) {
  // Edge-triggered: readiness is reported when it changes, so what a handler leaves unread may
  // bring no further call.
  epoll_event event{.events = EPOLLIN | EPOLLOUT | EPOLLET, .data = {.fd = fd}};
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0) {
    throw std::system_error(errno, std::generic_category(), "epoll_ctl");
  }
}

}  // namespace

EventLoop::Watch::Watch(EventLoop& loop, UniqueFd fd, std::function<void()> handler)
    : loop_(loop), fd_(std::move(fd)) {
  Add(loop_.epoll_.get(), fd_.get());
  loop_.handlers_[fd_.get()] = std::move(handler);
}

EventLoop::Watch::~Watch() {
  ::epoll_ctl(loop_.epoll_.get(), EPOLL_CTL_DEL, fd(), nullptr);
  // The descriptor closes only after this, so its number cannot be reused while the old handler is
  // in the table.
  loop_.handlers_.erase(fd());
}

EventLoop::EventLoop()
    : epoll_(::epoll_create1(EPOLL_CLOEXEC)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  Add(epoll_.get(), stop_.get());
  thread_ = std::thread(&EventLoop::Run, this);
}

EventLoop::~EventLoop() {
  ::eventfd_write(stop_.get(), 1);
  thread_.join();
}

void EventLoop::Run() {
  std::array<epoll_event, 64> events{};
  for (eventfd_t stop = 0; ::eventfd_read(stop_.get(), &stop) != 0;) {
    // An interrupted wait gives -1, which skips the inner loop and waits again.
    const int count = ::epoll_wait(epoll_.get(), events.data(), events.size(), -1);
    for (int i = 0; i < count; ++i) {
      const auto lock = Lock();
      const auto found = handlers_.find(events[i].data.fd);
      // An earlier handler of the same batch may have ended this watch. The stop descriptor has no
      // handler at all.
      if (found == handlers_.end()) continue;
      const auto handler = found->second;  // a copy: it may end its own watch
      handler();
    }
  }
}

}  // namespace tolvik::sim
