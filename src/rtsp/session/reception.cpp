// The way of each payload from its source to the sinks. It is taken thousands of times a second:
// it reads the clock once, compares no text, and allocates only to grow a buffer.
#include <algorithm>
#include <chrono>
#include <optional>

#include "rtsp/session/session.h"
#include "util/clock.h"
#include "util/concat.h"

namespace tolvik {
namespace {

ByteView Front(const MediaBuffer& buffer, size_t size) {
  return {buffer.Data(), std::min(size, buffer.Capacity())};
}

}  // namespace

// The source writes to the buffer from now on, so this comes after all that can move it. It grows
// the buffer, up to its maximum, to take a payload larger than it is: the payload reaches its
// handler whole, the first of a stream too.
// The callback is a template argument so that the handler, which holds only `this`, needs no heap.
template <auto Callback>
void VelmarRtspCommandHandler::RequestNextPayload(TrackKind kind, MediaBuffer& buffer) {
  if (!HasTrack(kind)) return;  // a sink has closed the session
  track(kind).subsession->readSource()->getNextFrame(
      buffer, [this](const transport::FrameInfo& payload) { (this->*Callback)(payload); });
}

void VelmarRtspCommandHandler::StartReading() {
  using Self = VelmarRtspCommandHandler;
  if (StartTrack(TrackKind::kVideo) && !buffers_.video.GetBuffer(video_buffer_estimate_).empty()) {
    RequestNextPayload<&Self::ClientDataProc>(TrackKind::kVideo, buffers_.video);
  }
  if (StartTrack(TrackKind::kAudio) && handlers_.audio) {
    RequestNextPayload<&Self::ClientAudioDataProc>(TrackKind::kAudio, buffers_.audio);
  }
  if (StartTrack(TrackKind::kMetadata) && handlers_.metadata) {
    RequestNextPayload<&Self::ClientMetaDataProc>(TrackKind::kMetadata, buffers_.metadata);
  }
  StartBackchannel();
}

// False for a track that is absent or was set up without a source.
bool VelmarRtspCommandHandler::StartTrack(TrackKind kind) {
  Subsession* subsession = track(kind).subsession;
  if (!subsession || !subsession->readSource()) return false;
  if (transport::TransportRTCPInstance* rtcp = subsession->rtcpInstance()) {
    rtcp->SetSendsReceiverReports(options_.rr_override || transport_->SendsReceiverReports());
  }
  subsession->Register();
  return true;
}

void VelmarRtspCommandHandler::StartBackchannel() {
  Subsession* subsession = track(TrackKind::kBackchannel).subsession;
  if (!subsession || !subsession->sink()) return;
  subsession->Register();
  subsession->sink()->startPlaying(backchannel_source_, [this] { OnError(0, "Audio out ended"); });
}

void VelmarRtspCommandHandler::ClientDataProc(const transport::FrameInfo& payload) {
  const WallTime now = WallNow();
  const bool frames_left =
      ProcessVideo(payload, TimePayload(TrackKind::kVideo, payload.presentation_time, now));
  GrowAfterTruncation(buffers_.video, payload, "ClientDataProc");
  EndVideoPayload(frames_left, now);
}

// Each step goes on with the frames of a payload that one step's time did not allow for. The held
// source may deliver what it kept as soon as the next payload is asked for, and a sink may close
// the session then.
void VelmarRtspCommandHandler::ResumeVideo() {
  if (!handlers_.video || !HasTrack(TrackKind::kVideo)) return;
  const std::shared_ptr<Subsession> keep_alive =
      track(TrackKind::kVideo).subsession->shared_from_this();
  EndVideoPayload(!DeliverVideo(handlers_.video->ProduceNextFrame()), WallNow());
}

// Where every video payload ends. The next is asked for once all its frames are out; until then the
// track is held, and the camera waits for the next steps to deliver them. Either way the session is
// kept alive, however long that takes.
void VelmarRtspCommandHandler::EndVideoPayload(bool frames_left, WallTime now) {
  if (!options_.getparameter_override) KeepAliveIfDue(now);
  if (!HasTrack(TrackKind::kVideo)) return;  // a sink has closed the session
  if (frames_left) {
    if (transport::RtpSource* source = track(TrackKind::kVideo).subsession->rtpSource()) {
      source->Hold();
    }
    return video_resumption_.triggerEvent();
  }
  RequestNextPayload<&VelmarRtspCommandHandler::ClientDataProc>(TrackKind::kVideo, buffers_.video);
}

void VelmarRtspCommandHandler::ClientAudioDataProc(const transport::FrameInfo& payload) {
  const WallTime now = WallNow();
  if (IsVideoReady()) {
    ProcessAudio(payload.size, TimePayload(TrackKind::kAudio, payload.presentation_time, now));
    GrowAfterTruncation(buffers_.audio, payload, "ClientAudioDataProc");
  }
  RequestNextPayload<&VelmarRtspCommandHandler::ClientAudioDataProc>(TrackKind::kAudio,
                                                                     buffers_.audio);
  KeepAliveIfDue(now);
}

void VelmarRtspCommandHandler::ClientMetaDataProc(const transport::FrameInfo& payload) {
  const uint64_t time = TimePayload(TrackKind::kMetadata, payload.presentation_time, WallNow());
  if (IsVideoReady()) {
    OnMetadata(Front(buffers_.metadata, payload.size), TimeStamp::FromUnixMilliseconds(time));
  }
  GrowAfterTruncation(buffers_.metadata, payload, "ClientMetaDataProc");
  RequestNextPayload<&VelmarRtspCommandHandler::ClientMetaDataProc>(TrackKind::kMetadata,
                                                                    buffers_.metadata);
}

// A payload may make several frames whole, and one with start codes may hold user data besides.
// True when frames of it are left for the next step.
bool VelmarRtspCommandHandler::ProcessVideo(const transport::FrameInfo& payload, uint64_t time) {
  if (payload.size == 0) {
    error_status_.SetText(kWarningEmptyFrame, "ClientDataProc", "No bytes in frame");
    return false;
  }
  video_payload_time_ = time;
  const size_t produced =
      handlers_.video->Process(payload.size, time, payload.rtp_timestamp, payload.truncated_bytes);
  return !DeliverVideo(produced);
}

// False when frames of the payload are left for the next step. Each costs its copy to the host, and
// a payload may end any number of pictures, so after a handful the clock decides.
bool VelmarRtspCommandHandler::DeliverVideo(size_t produced) {
  constexpr unsigned kFramesBetweenReadings = 16;
  constexpr std::chrono::milliseconds kMostTimeAStep{10};
  VideoMediaSessionPacketHandler& handler = *handlers_.video;
  std::optional<MonotonicTime> deadline;
  for (unsigned frames = 1; produced != 0; produced = handler.ProduceNextFrame(), ++frames) {
    if (handler.ready() && handler.GetCodecType() != CodecType::kNone &&
        state_ == RtspSessionState::kPlaySent) {
      OnVideoFrame(Front(buffers_.video, produced), handler.GetFrameType(), handler.GetCodecType(),
                   0, TimeStamp::FromUnixMilliseconds(handler.GetTimestamp()));
      if (!handlers_.video) return true;  // a sink has closed the session
    }
    if (frames % kFramesBetweenReadings != 0 || !handler.HasUntakenUnits()) continue;
    const MonotonicTime now = MonotonicNow();
    if (!deadline) deadline = now + kMostTimeAStep;
    if (now >= *deadline) return false;
  }
  // Of all the units of the payload, taken now.
  if (handler.user_data_ready()) {
    OnUserData(Front(buffers_.user_data, handler.user_data_size()),
               TimeStamp::FromUnixMilliseconds(video_payload_time_));
  }
  return true;
}

void VelmarRtspCommandHandler::ProcessAudio(size_t size, uint64_t time) {
  const CodecType codec = handlers_.audio->GetCodecType();
  const size_t produced = handlers_.audio->Process(size, 0);
  if (produced != 0 && codec != CodecType::kNone && state_ == RtspSessionState::kPlaySent) {
    OnAudioFrame(Front(buffers_.audio, produced), codec, TimeStamp::FromUnixMilliseconds(time));
  }
}

uint64_t VelmarRtspCommandHandler::TimePayload(TrackKind kind, WallTime presented, WallTime now) {
  const Subsession& subsession = *track(kind).subsession;
  PayloadTime time{.presented = presented};
  if (subsession.rtpSource()->hasBeenSynchronizedUsingRTCP()) {
    time.normal_play_time = subsession.getNormalPlayTime(presented);
  }
  return presentation_clock_.TimePayload(kind, time, now);
}

void VelmarRtspCommandHandler::GrowAfterTruncation(MediaBuffer& buffer,
                                                   const transport::FrameInfo& payload,
                                                   std::string_view where) {
  if (payload.truncated_bytes == 0) return;
  const size_t whole = payload.size + payload.truncated_bytes;
  buffer.Reserve(whole);
  error_status_.SetText(kWarningBufferIncreased, where,
                        Concat(whole, " byte frame exceeded max of ", payload.size, " By ",
                               payload.truncated_bytes, " Bytes, Buffer Increased."));
}

}  // namespace tolvik
