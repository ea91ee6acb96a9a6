/*
 * Keeps idle frames in a first-in, first-out queue per type and makes a new one when that queue is
 * empty.
 */
#include "media/buffers/frame_pool.h"

#include <utility>

namespace tolvik {

FramePtr FramePool::Take(FrameType type) {
  std::vector<FramePtr>& queue = queues_[type];
  if (queue.empty()) return MakeVideoFrame(type);
  FramePtr frame = std::move(queue.front());
  queue.erase(queue.begin());
  return frame;
}

void FramePool::Recycle(FramePtr frame) {
  if (!frame) return;
  // The type is read first, as the move empties `frame`.
  std::vector<FramePtr>& queue = queues_[frame->GetFrameType()];
  queue.push_back(std::move(frame));
}

}  // namespace tolvik
