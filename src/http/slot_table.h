// The table under both executors. An id is a slot's index plus one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik::ipcam {

// What an executor answers in place of an id when its table is full.
inline constexpr int32_t kNoSlot = -1;

// When no slot is free it grows to its limit in one step, which moves the values. It never
// shrinks: a lower limit only stops further growth.
template <typename T>
class SlotTable {
 public:
  int32_t size() const { return static_cast<int32_t>(slots_.size()); }
  size_t limit() const { return limit_; }
  void SetLimit(size_t limit) { limit_ = limit; }

  // Fills the first free slot.
  int32_t Add(T value) {
    const size_t index = std::find(slots_.begin(), slots_.end(), std::nullopt) - slots_.begin();
    if (index == slots_.size()) {
      if (limit_ <= index) return kNoSlot;
      slots_.resize(limit_);
    }
    slots_[index] = std::move(value);
    return static_cast<int32_t>(index) + 1;
  }

  // Null for a free slot and for a number that is no id.
  T* Find(int32_t id) {
    return id >= 1 && id <= size() && slots_[id - 1] ? &*slots_[id - 1] : nullptr;
  }

  // Frees the slot and hands over what it held.
  std::optional<T> Take(int32_t id) {
    return Find(id) ? std::exchange(slots_[id - 1], std::nullopt) : std::nullopt;
  }

  struct Usage {
    uint32_t in_use = 0;
    uint32_t lowest_index = 0;  // the table's size when none is in use
    uint32_t highest_index = 0;
  };

  Usage Scan() const {
    Usage usage{.lowest_index = static_cast<uint32_t>(slots_.size())};
    for (uint32_t index = 0; index < slots_.size(); ++index) {
      if (!slots_[index]) continue;
      ++usage.in_use;
      usage.lowest_index = std::min(usage.lowest_index, index);
      usage.highest_index = index;
    }
    return usage;
  }

 private:
  static constexpr size_t kDefaultLimit = 1024;

  std::vector<std::optional<T>> slots_;
  size_t limit_ = kDefaultLimit;
};

}  // namespace tolvik::ipcam
