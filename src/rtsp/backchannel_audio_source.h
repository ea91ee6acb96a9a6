// Queues talk-back audio for the sink of an RTSP back channel, which takes one block at a time.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "media/buffers/raw_frame_cache.h"
#include "transport/rtp/framed_source.h"
#include "transport/scheduler.h"
#include "util/bytes.h"
#include "util/clock.h"

namespace tolvik::transport {

struct BackchannelParams {
  // What a block's presentation time is.
  enum class Mode : uint32_t { kDeliveryTime = 1, kCaptureTime = 2 };

  Mode mode = Mode::kDeliveryTime;
  uint16_t sample_size = 1000;
  uint16_t sample_rate = 8000;
};

class BackchannelAudioSource : public FramedSource {
 public:
  static std::shared_ptr<BackchannelAudioSource> createNew(FdSetTaskScheduler& scheduler,
                                                           BackchannelParams params);
  BackchannelAudioSource(FdSetTaskScheduler& scheduler, BackchannelParams params);

  // Copies the block. One byte counts as one sample.
  void PushFrame(ByteView samples);
  // If any wait, one is offered to the sink in the scheduler's next step.
  void AnnounceQueuedFrames();

 private:
  struct BackchannelFrame {
    RawFrameCache samples;  // empty when there was no memory for them
    WallTime capture_time;
  };

  void doGetNextFrame() override { DeliverFrame(); }
  void DeliverFrame();

  const BackchannelParams params_;
  std::deque<BackchannelFrame> queue_;
  EventTrigger frame_queued_;
};

}  // namespace tolvik::transport
