// The picture parameter sets that go in front of a key frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "media/buffers/raw_frame_cache.h"
#include "media/buffers/video_frame.h"
#include "util/bytes.h"

namespace tolvik {

// Callers take a longer parameter set for damaged. Real ones have tens of bytes, or a few hundred
// with scaling lists and the like.
inline constexpr size_t kMaximumParameterSetSize = 4096;

// Holds the newest unit for each id, in the order in which the ids first came.
class PpsList {
 public:
  static constexpr size_t kMaximumUnitSize = kMaximumParameterSetSize;

  bool empty() const { return count_ == 0; }
  bool Holds(uint8_t id) const;

  void Store(uint8_t id, ByteView unit);
  void Remove(uint8_t id);
  void Clear() { count_ = 0; }
  void AppendTo(QS::IMediaFrame& frame) const;

 private:
  struct Entry {
    uint8_t id = 0;
    RawFrameCache unit;
  };

  std::span<const Entry> entries() const { return {entries_.data(), count_}; }

  std::vector<Entry> entries_;  // those from count_ on are spare, kept for their storage
  size_t count_ = 0;
};

}  // namespace tolvik
