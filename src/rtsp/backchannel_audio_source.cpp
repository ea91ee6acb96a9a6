/*
 * Audio blocks wait in a queue until the sink asks for data or a scheduler event fires; both paths
 * end in one delivery step. That step hands over at most one block, and only while the sink is
 * waiting.
 */
#include "rtsp/backchannel_audio_source.h"

#include <algorithm>

namespace tolvik::transport {
namespace {

// Counts a byte as a sample: 4000 bytes at 8000 per second last 500000 microseconds.
std::chrono::microseconds Duration(size_t samples, uint16_t sample_rate) {
  const float seconds = static_cast<float>(samples) / static_cast<float>(sample_rate);
  return std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6F));
}

}  // namespace

std::shared_ptr<BackchannelAudioSource> BackchannelAudioSource::createNew(
    FdSetTaskScheduler& scheduler, BackchannelParams params) {
  return std::make_shared<BackchannelAudioSource>(scheduler, params);
}

BackchannelAudioSource::BackchannelAudioSource(FdSetTaskScheduler& scheduler,
                                               BackchannelParams params)
    : params_(params), frame_queued_(scheduler.createEventTrigger([this] { DeliverFrame(); })) {}

void BackchannelAudioSource::PushFrame(ByteView samples) {
  BackchannelFrame& frame = queue_.emplace_back();
  frame.samples.Store(samples);
  frame.capture_time = WallNow();
  // A block entering an empty queue raises no event; it waits for the sink's request,
  // AnnounceQueuedFrames or a second block.
  if (queue_.size() > 1) frame_queued_.triggerEvent();
}

void BackchannelAudioSource::AnnounceQueuedFrames() {
  if (!queue_.empty()) frame_queued_.triggerEvent();
}

void BackchannelAudioSource::DeliverFrame() {
  // The sink may have emptied the queue between the trigger and now.
  if (queue_.empty() || !isCurrentlyAwaitingData()) return;

  const BackchannelFrame& frame = queue_.front();
  const ByteView samples = frame.samples.bytes();
  const size_t size = std::min(samples.size(), destination().size());
  const bool captured = params_.mode == BackchannelParams::Mode::kCaptureTime;
  const FrameInfo info{.size = size,
                       .truncated_bytes = samples.size() - size,
                       .presentation_time = captured ? frame.capture_time : WallNow(),
                       .duration = Duration(samples.size(), params_.sample_rate)};
  // The view points into the front entry, so the copy must precede the pop.
  std::copy_n(samples.begin(), size, destination().begin());
  queue_.pop_front();
  afterGetting(info);
}

}  // namespace tolvik::transport
