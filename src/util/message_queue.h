// A bounded queue from any number of threads to one consumer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace tolvik {

template <typename Message>
class MessageQueue {
 public:
  explicit MessageQueue(size_t limit) : limit_(limit) {}

  // Waits while the queue is full. False, with nothing queued, when it is full and abandoned.
  bool Post(Message message) {
    std::unique_lock lock(mutex_);
    has_room_.wait(lock, [this] { return messages_.size() < limit_ || abandoned_; });
    if (messages_.size() >= limit_) return false;
    messages_.push_back(std::move(message));
    return true;
  }

  // The oldest message, if there is one. Never waits.
  std::optional<Message> Take() {
    const std::lock_guard lock(mutex_);
    if (messages_.empty()) return std::nullopt;
    Message message = std::move(messages_.front());
    messages_.pop_front();
    has_room_.notify_one();
    return message;
  }

  // The consumer is gone, so room will never come: nobody is to wait for it any longer.
  void Abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
    has_room_.notify_all();
  }

  // The consumer is back, after all: posting waits for room again.
  void Resume() {
    const std::lock_guard lock(mutex_);
    abandoned_ = false;
  }

  size_t size() const {
    const std::lock_guard lock(mutex_);
    return messages_.size();
  }

 private:
  const size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable has_room_;
  std::deque<Message> messages_;
  bool abandoned_ = false;
};

}  // namespace tolvik
