// Sends the frames of a G.711 source as RTP (RFC 3551 section 4.5.14), at the pace of their
// durations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "transport/rtp/framed_source.h"
#include "transport/rtp/rtp_packet.h"
#include "transport/scheduler.h"

namespace tolvik::transport {

class MediaSink {
 public:
  // The room that the source is offered for each frame.
  static constexpr size_t kMaxFrameSize = 8192;

  MediaSink(FdSetTaskScheduler& scheduler, uint8_t payload_type, uint32_t clock_rate,
            PacketSender send);
  ~MediaSink() { stopPlaying(); }

  // Reads the source from the scheduler's next step on, and shares it until playing stops.
  // `after_playing` is called when the source closes. False while another source is playing.
  bool startPlaying(std::shared_ptr<FramedSource> source, std::function<void()> after_playing);
  void stopPlaying();

 private:
  struct Playback {
    std::shared_ptr<FramedSource> source;  // null once playing has stopped
    std::function<void()> after_playing;
    bool source_closed = false;
  };

  void Step();
  void OnFrame(const FrameInfo& frame);
  void SkipPause(MonotonicTime now);
  void SendSamples(ByteView samples);

  const uint32_t clock_rate_;
  const PacketSender send_;
  RtpPacket header_;  // of the next packet
  std::shared_ptr<Playback> playback_;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> packet_;
  MonotonicTime next_frame_due_;
  Timer timer_;
};

}  // namespace tolvik::transport
