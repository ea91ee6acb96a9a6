// One track of a media session. To read it: initiate, SETUP, Register, getNextFrame, PLAY.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transport/link/base_transport.h"
#include "transport/rtp/framed_source.h"
#include "transport/rtp/media_sink.h"
#include "transport/rtp/rtcp_instance.h"
#include "transport/rtp/rtp_source.h"
#include "transport/sdp/session_description.h"

namespace tolvik::transport {

// The medium of the track on which audio goes to the camera.
inline constexpr std::string_view kBackchannelMedium = "audio_sendonly";

class TransportMediaSubsession : public std::enable_shared_from_this<TransportMediaSubsession> {
 public:
  // Uses the first of the track's formats.
  TransportMediaSubsession(std::shared_ptr<BaseTransport> transport, TrackDescription track);

  const std::string& mediumName() const { return track_.medium; }
  // In capitals.
  const std::string& codecName() const { return format().codec; }
  // Empty when the track has none.
  const std::string& controlPath() const { return track_.control; }
  unsigned numChannels() const { return format().channels; }
  uint32_t rtpTimestampFrequency() const { return format().clock_rate; }
  const std::string& savedSDPLines() const { return track_.lines; }
  // A value of the fmtp line, by its key in any case. Empty when it is absent.
  std::string_view attrVal_str(std::string_view key) const { return format().Parameter(key); }
  std::string_view fmtp_config() const { return attrVal_str("config"); }

  // Creates the source and the RTCP instance or, for the back channel, the sink. False when the
  // format's parameters make no sense. A codec without a depacketiser gives its plain payloads.
  bool initiate();
  // After the answer to SETUP: from now on the transport hands over this track's packets.
  bool Register();

  // Each is null unless `initiate` has created it.
  FramedSource* readSource() const { return source_.get(); }
  RtpSource* rtpSource() const { return source_.get(); }
  TransportRTCPInstance* rtcpInstance() const { return rtcp_.get(); }
  MediaSink* sink() const { return sink_.get(); }

  // The seconds from the start of playing to the frame of that presentation time, for the frame
  // that is being delivered. It runs on without a jump when RTCP first synchronises the times.
  double getNormalPlayTime(WallTime presentation_time) const;

  // For the transport and the session.

  // None until SETUP, and none over UDP.
  const std::optional<RtpRtcpPair>& channels() const { return channels_; }
  void SetChannels(RtpRtcpPair channels) { channels_ = channels; }
  // The caller holds a shared pointer to this, as the frame handlers run inside.
  void Receive(PacketKind kind, ByteView packet, MonotonicTime arrival);
  // While the reader holds the source (RtpSource::Hold), the transport keeps this track's RTP
  // packets where they are, and what comes behind them: nothing is lost, and the camera waits. Over
  // UDP the datagrams wait in their socket.
  bool held_back() const { return source_ && source_->held(); }
  // Stops reading, reporting and playing.
  void Close();

 private:
  const PayloadFormat& format() const { return track_.formats.front(); }
  PacketSender SenderOf(PacketKind kind);
  void OnReorderTimeout();
  void WatchReorderDeadline();

  const std::shared_ptr<BaseTransport> transport_;
  const TrackDescription track_;
  std::optional<RtpRtcpPair> channels_;
  std::unique_ptr<RtpSource> source_;
  std::unique_ptr<TransportRTCPInstance> rtcp_;
  std::unique_ptr<MediaSink> sink_;
  Timer reorder_timer_;
};

}  // namespace tolvik::transport
