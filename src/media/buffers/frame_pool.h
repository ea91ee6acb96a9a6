// Frames that wait to be used again.
#pragma once

#include <map>
#include <vector>

#include "media/buffers/video_frame.h"

namespace tolvik {

// They are kept apart by type, so that only the frames of I pictures grow to the size of one.
class FramePool {
 public:
  // The frame of that type that has waited longest, with its old contents, or else a new one.
  FramePtr Take(FrameType type);
  // Null is ignored.
  void Recycle(FramePtr frame);

 private:
  // A queue holds a frame or two, and a deque would keep allocating as they pass through it.
  std::map<FrameType, std::vector<FramePtr>> queues_;
};

}  // namespace tolvik
