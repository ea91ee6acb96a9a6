// The requests that wait for a connection, and the parameter groups that wait for a reply.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/request.h"

namespace tolvik {

// A group stays pending when its request is lost or its reply goes elsewhere. Repeats are therefore
// counted, not listed: a camera that is queried over and over must not make this grow.
class PendingGroups {
 public:
  void Add(const std::string& group);
  void Clear() { entries_.clear(); }

  // The longest group that occurs in `key`; of equally long ones, the oldest.
  std::optional<std::string> Match(std::string_view key) const;
  // Removes the oldest group that occurs in `text`.
  void RemovePendingRequest(std::string_view text);
  // Removes the group of exactly this name.
  void Remove(std::string_view group);

 private:
  struct Entry {
    std::string group;
    uint64_t count = 0;
  };
  using Entries = std::vector<Entry>;

  Entries::iterator Find(std::string_view group);
  void Release(Entries::iterator entry);

  Entries entries_;  // oldest first
};

class RequestQueue {
 public:
  // For a camera that does not answer, commands would pile up, each older than any use.
  static constexpr size_t kMaxWaitingCommands = 32;

  // `name` starts the log lines, and must outlive the queue.
  explicit RequestQueue(const std::string& name) : name_(name) {}

  // A list or a query also makes its group pending.
  void QueueRequest(CgiRequest request);
  // One that carries out a command of the host. Past kMaxWaitingCommands the oldest command that
  // waits is dropped.
  void QueueCommand(CgiRequest request);
  void PutBack(CgiRequest request) { requests_.push_front(std::move(request)); }
  // The queue must not be empty.
  CgiRequest TakeFront();
  // Leaves the pending groups as they are.
  void Clear() { requests_.clear(); }

  bool empty() const { return requests_.empty(); }
  const std::deque<CgiRequest>& requests() const { return requests_; }
  PendingGroups& pending_groups() { return pending_groups_; }

 private:
  const std::string& name_;
  std::deque<CgiRequest> requests_;
  PendingGroups pending_groups_;
};

}  // namespace tolvik
