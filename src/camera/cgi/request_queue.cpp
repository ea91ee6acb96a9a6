/*
 * Holds requests in sending order and counts, per group, the lists and queries that were queued.
 * The two records are separate: taking, dropping or putting back a request leaves the pending
 * groups untouched, so a group goes only through PendingGroups itself.
 */
#include "camera/cgi/request_queue.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "host/log.h"
#include "util/text.h"

namespace tolvik {

void PendingGroups::Add(const std::string& group) {
  const auto entry = Find(group);
  if (entry == entries_.end()) {
    entries_.push_back({group, 1});
  } else {
    ++entry->count;
  }
}

std::optional<std::string> PendingGroups::Match(std::string_view key) const {
  std::optional<std::string> best;
  for (const Entry& entry : entries_) {
    if (!Contains(key, entry.group)) continue;
    // With "MD" and "MD.R" pending, the key "MD.R.x" contains both and the longer one wins.
    if (!best || entry.group.size() > best->size()) best = entry.group;
  }
  return best;
}

void PendingGroups::RemovePendingRequest(std::string_view text) {
  Release(std::find_if(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return Contains(text, entry.group); }));
}

void PendingGroups::Remove(std::string_view group) { Release(Find(group)); }

PendingGroups::Entries::iterator PendingGroups::Find(std::string_view group) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&](const Entry& entry) { return entry.group == group; });
}

void PendingGroups::Release(Entries::iterator entry) {
  // A group added twice needs two removals before its entry goes. The end check comes first, so
  // removing an unknown group does nothing.
  if (entry != entries_.end() && --entry->count == 0) entries_.erase(entry);
}

void RequestQueue::QueueRequest(CgiRequest request) {
  // Must come before the move below, which takes the group's text out of `request`.
  if (request.AsksForParameters()) pending_groups_.Add(request.group);
  requests_.push_back(std::move(request));
}

void RequestQueue::QueueCommand(CgiRequest request) {
  const auto is_command = [](const CgiRequest& waiting) { return waiting.is_command; };
  // Checked before the new command is added: with 32 waiting, one goes and the new one makes 32
  // again. Other requests are neither counted nor dropped.
  if (std::count_if(requests_.begin(), requests_.end(), is_command) >=
      static_cast<std::ptrdiff_t>(kMaxWaitingCommands)) {
    const auto oldest = std::find_if(requests_.begin(), requests_.end(), is_command);
    // Logged before the erase, which ends the life of `oldest`.
    Log(LogLevel::kNotice, "%s - %zu commands wait for the camera. Dropped the oldest: %s",
        name_.c_str(), kMaxWaitingCommands, FormatRequestBody(*oldest).c_str());
    requests_.erase(oldest);
  }
  request.is_command = true;
  QueueRequest(std::move(request));
}

CgiRequest RequestQueue::TakeFront() {
  CgiRequest request = std::move(requests_.front());
  requests_.pop_front();
  return request;
}

}  // namespace tolvik
