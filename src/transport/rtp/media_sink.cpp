#include "transport/rtp/media_sink.h"

#include <algorithm>
#include <utility>

#include "util/random.h"

namespace tolvik::transport {
namespace {

constexpr size_t kMaxSamplesPerPacket = 1400;  // to fit an Ethernet frame
constexpr int kMaxFramesPerStep = 32;
// A frame that is later than this starts a new talk spurt; up to it, the sink catches up.
constexpr std::chrono::milliseconds kLongestLag{200};

}  // namespace

MediaSink::MediaSink(FdSetTaskScheduler& scheduler, uint8_t payload_type, uint32_t clock_rate,
                     PacketSender send)
    : clock_rate_(clock_rate),
      send_(std::move(send)),
      header_{.payload_type = payload_type,
              .sequence = static_cast<uint16_t>(Random32()),
              .timestamp = Random32(),
              .ssrc = Random32()},
      frame_(kMaxFrameSize),
      timer_(scheduler, [this] { Step(); }) {}

bool MediaSink::startPlaying(std::shared_ptr<FramedSource> source,
                             std::function<void()> after_playing) {
  if (playback_ || !source) return false;
  playback_ = std::make_shared<Playback>(Playback{std::move(source), std::move(after_playing)});
  header_.marker = true;
  next_frame_due_ = MonotonicNow();
  timer_.StartAt(next_frame_due_);
  return true;
}

void MediaSink::stopPlaying() {
  timer_.Stop();
  if (!playback_) return;
  playback_->source->stopGettingFrames();
  playback_->source.reset();
  playback_.reset();
}

// The source's code runs in here and may destroy this sink, which the playback then shows.
void MediaSink::Step() {
  const std::shared_ptr<Playback> playback = playback_;
  const std::shared_ptr<FramedSource> source = playback->source;
  if (playback->source_closed) {
    stopPlaying();
    if (playback->after_playing) playback->after_playing();
    return;
  }

  const MonotonicTime now = MonotonicNow();
  for (int i = 0; i < kMaxFramesPerStep; ++i) {
    timer_.Stop();  // each of the two handlers starts it again
    source->getNextFrame(
        frame_, [this](const FrameInfo& frame) { OnFrame(frame); },
        [this] {
          playback_->source_closed = true;
          timer_.Start({});
        });
    if (!playback->source || playback->source_closed || source->isCurrentlyAwaitingData() ||
        next_frame_due_ > now) {
      return;
    }
  }
}

void MediaSink::OnFrame(const FrameInfo& frame) {
  SkipPause(MonotonicNow());
  SendSamples(ByteView(frame_).first(std::min(frame.size, frame_.size())));
  next_frame_due_ += frame.duration;
  timer_.StartAt(next_frame_due_);
}

// RFC 3551 section 4.1: the time stamp runs on through silence, and a marker follows it.
void MediaSink::SkipPause(MonotonicTime now) {
  const auto pause = std::chrono::floor<std::chrono::milliseconds>(now - next_frame_due_);
  if (pause <= kLongestLag) return;
  header_.timestamp += static_cast<uint64_t>(pause.count()) * clock_rate_ / 1000;
  header_.marker = true;
  next_frame_due_ = now;
}

void MediaSink::SendSamples(ByteView samples) {
  for (ByteReader rest(samples); !rest.empty();) {
    header_.payload = rest.Take(std::min(rest.rest().size(), kMaxSamplesPerPacket));
    WriteRtpPacket(header_, packet_);
    send_(packet_);
    header_.marker = false;
    ++header_.sequence;
    header_.timestamp += header_.payload.size();
  }
}

}  // namespace tolvik::transport
