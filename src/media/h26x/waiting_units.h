// Units that arrive ahead of the first slice of their picture, and go into it.
#pragma once

#include <array>
#include <cstddef>

#include "media/buffers/raw_frame_cache.h"
#include "media/buffers/video_frame.h"
#include "util/bytes.h"

namespace tolvik {

// The storage stays for the next picture's units.
class WaitingUnits {
 public:
  // A picture has a few SEI units of some hundred bytes. What goes beyond these is left out.
  static constexpr size_t kMaximumUnits = 16;
  static constexpr size_t kMaximumUnitSize = 0x10000;

  void Add(ByteView unit);
  // Appends them in the order in which they came, and forgets them.
  void MoveTo(QS::IMediaFrame& frame);

 private:
  std::array<RawFrameCache, kMaximumUnits> units_;
  size_t count_ = 0;
};

}  // namespace tolvik
