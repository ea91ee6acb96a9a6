#include "media/h26x/pps_list.h"

#include <algorithm>

namespace tolvik {

void PpsList::Store(uint8_t id, ByteView unit, uint64_t stamp) {
  auto found = std::ranges::find(entries_, id, &Entry::id);
  if (found == entries_.end()) found = entries_.insert(found, Entry{.id = id});
  Entry& entry = *found;
  entry.stored.stamp = stamp;
  entry.stored.unit.Store(unit);
}

}  // namespace tolvik
