#include "media/h26x/pps_list.h"

#include <algorithm>

namespace tolvik {

void PpsList::Store(uint8_t id, ByteView unit) {
  size_t index = 0;
  while (index < count_ && entries_[index].id != id) ++index;
  if (index == entries_.size()) entries_.emplace_back();
  if (index == count_) ++count_;
  entries_[index].id = id;
  entries_[index].unit.Store(unit);
}

bool PpsList::Holds(uint8_t id) const {
  return std::ranges::any_of(entries(), [id](const Entry& entry) { return entry.id == id; });
}

// The entry goes behind the others, where its storage stays for the next.
void PpsList::Remove(uint8_t id) {
  const auto end = entries_.begin() + static_cast<ptrdiff_t>(count_);
  const auto found =
      std::find_if(entries_.begin(), end, [id](const Entry& entry) { return entry.id == id; });
  if (found == end) return;
  std::rotate(found, found + 1, end);
  --count_;
}

void PpsList::AppendTo(QS::IMediaFrame& frame) const {
  for (const Entry& entry : entries()) {
    if (!entry.unit.empty()) frame.AppendNal(entry.unit.bytes(), 0);
  }
}

}  // namespace tolvik
