// What the digital inputs and the digital outputs have in common.
#pragma once

#include <algorithm>
#include <vector>

namespace tolvik {

// A count below 1 is ignored. The records that stay are not touched; a new one gets its index.
template <typename Record>
void SetContactCount(std::vector<Record>& records, int count, int limit) {
  if (count < 1) return;
  count = std::min(count, limit);
  while (std::ssize(records) > count) records.pop_back();
  while (std::ssize(records) < count) records.emplace_back(static_cast<int>(records.size()));
}

// Null when there is no such record.
template <typename Record>
Record* FindContact(std::vector<Record>& records, int index) {
  return index >= 0 && index < std::ssize(records) ? &records[index] : nullptr;
}

}  // namespace tolvik
