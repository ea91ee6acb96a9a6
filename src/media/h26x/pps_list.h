// The picture parameter sets of a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/buffers/raw_frame_cache.h"
#include "util/bytes.h"

namespace tolvik {

// Callers take a longer parameter set for damaged. Real ones have tens of bytes, or a few hundred
// with scaling lists and the like.
inline constexpr size_t kMaximumParameterSetSize = 4096;

// A parameter set as kept, with the number of the store that brought it, which tells the older
// from the newer.
struct StoredParameterSet {
  RawFrameCache unit;
  uint64_t stamp = 0;
};

// Holds the newest unit for each id, in the order in which the ids first came. Each lasts until a
// newer one of its id replaces it.
class PpsList {
 public:
  static constexpr size_t kMaximumUnitSize = kMaximumParameterSetSize;

  struct Entry {
    uint8_t id = 0;
    StoredParameterSet stored;
  };

  bool empty() const { return entries_.empty(); }
  std::span<const Entry> entries() const { return entries_; }

  void Store(uint8_t id, ByteView unit, uint64_t stamp);

 private:
  std::vector<Entry> entries_;  // one for each id that came, so at most 256
};

}  // namespace tolvik
