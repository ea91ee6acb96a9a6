// One RTSP session with a camera: OPTIONS, DESCRIBE, a SETUP for each wanted track, PLAY, and then
// the way of each payload through its packet handler to the frame sinks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "media/audio/audio_handler.h"
#include "media/video/video_handler.h"
#include "rtsp/backchannel_audio_source.h"
#include "rtsp/error_status.h"
#include "rtsp/session/handler_factory.h"
#include "rtsp/session/presentation_clock.h"
#include "rtsp/session/stream_options.h"
#include "rtsp/session/track_choice.h"
#include "transport/rtsp/client.h"
#include "transport/session/media_session.h"
#include "transport/uri/stream_uri.h"
#include "util/bytes.h"
#include "util/clock.h"
#include "util/fd_set.h"

namespace tolvik {

// Closing a session leaves its state as it was; the next Open sets it.
enum class RtspSessionState : uint32_t {
  kClosed = 0,
  kOptionsSent = 1,
  kDescribeSent = 2,
  kSetupSent = 3,
  kPlaySent = 4,  // the only state in which frames are delivered
  kTornDown = 6,
};

// What an owner may ask of the next connection, beside the stream address.
struct SessionSettings {
  bool audio_wanted = true;
  bool backchannel_wanted = false;
  std::string user_agent;
  std::string application_name;
  std::string log_name;  // for the transport's log lines
  std::optional<WallTime> play_start;
  std::optional<WallTime> play_end;
  float play_scale = 1;
  float play_speed = 1;
};

class VelmarRtspCommandHandler {
 public:
  using TeardownCompletion = std::function<void(int code, const std::string& text)>;

  VelmarRtspCommandHandler(const VelmarRtspCommandHandler&) = delete;
  virtual ~VelmarRtspCommandHandler();

  // Starts a session. Called while one is running, it closes that and starts none.
  void Open();
  // Ends the session now. The camera is sent a TEARDOWN, whose answer is not awaited.
  void Close();
  // Ends it once the camera has answered, and then calls `completion`.
  void Teardown(TeardownCompletion completion);

  virtual int PrepareFdSets(FdSets& sets);
  // Answers and payloads are handled inside this call; those of a tunnel, inside the HTTP
  // executor's Perform.
  virtual bool ProcessFdSets(const FdSets& ready);

  // Dropped unless a back channel is set up.
  void PushBackchannelAudio(ByteView samples);

  // What names the stream at the host.
  uint32_t device_number() const { return device_number_; }
  uint32_t channel() const { return channel_; }
  uint32_t context() const { return context_; }

  // A change to any of these takes effect at the next connection.
  transport::ContentStreamFragmentUri& uri() { return uri_; }
  const transport::ContentStreamFragmentUri& uri() const { return uri_; }
  SessionSettings& session_settings() { return settings_; }
  bool audio_wanted() const { return settings_.audio_wanted; }
  void SetAudioWanted(bool wanted) { settings_.audio_wanted = wanted; }
  void SetReceiverReportOverride() { options_.rr_override = true; }

  RtspSessionState state() const { return state_; }
  bool HasClient() const { return client_ != nullptr; }
  bool HasTrack(TrackKind kind) const { return track(kind).subsession != nullptr; }
  // Whether the tracks were set up since the last call.
  bool TakeSetupDone() { return std::exchange(setup_done_, false); }

  // Each is null while no track of its kind with a known codec is set up.
  VideoMediaSessionPacketHandler* video_handler() const { return handlers_.video.get(); }
  AudioMediaSessionPacketHandler* audio_handler() const { return handlers_.audio.get(); }

  // From the session description; empty where it has nothing to tell.
  const std::vector<std::string>& codec_names(TrackKind kind) const { return track(kind).codecs; }
  std::string GetSdpLinesForMedia(std::string_view medium) const;
  std::string GetSdpLineValueForMedia(std::string_view medium, std::string_view key) const;
  std::string GetSessionString() const;

  virtual int GetExpectedWidth() const = 0;
  virtual int GetExpectedHeight() const = 0;

 protected:
  using Subsession = transport::TransportMediaSubsession;

  // The listener may be null and is not owned.
  VelmarRtspCommandHandler(ipcam::IErrorStatus* listener, uint32_t device_number, uint32_t channel,
                           uint32_t context);

  // Closing a transport can report an error, so every derived destructor calls this first: from
  // then on neither OnError nor the listener is called.
  void StopCallbacks();

  // The sinks, which may close the session. The bytes are valid only during the call.
  virtual void OnVideoFrame(ByteView frame, FrameType type, CodecType codec, uint8_t flags,
                            TimeStamp time) = 0;
  virtual void OnAudioFrame(ByteView frame, CodecType codec, TimeStamp time) = 0;
  // One payload of the metadata track, as it was received.
  virtual void OnMetadata(ByteView /*data*/, TimeStamp /*time*/) {}
  // An SEI unit, or MPEG-4 user data, that came with the video.
  virtual void OnUserData(ByteView /*data*/, TimeStamp /*time*/) {}
  // No source hands over its header extensions at present.
  virtual size_t OnRtpExtension(ByteView data, uint16_t /*profile*/) { return data.size(); }

  // These three run in the middle of the command sequence, and must not close the session.
  virtual bool AcceptSubsession(const Subsession& /*subsession*/) { return true; }
  virtual std::unique_ptr<MediaSessionPacketHandler> CreatePacketHandler(
      const Subsession& subsession);
  // After each successful answer up to and including that to PLAY.
  virtual void OnRtspResponse() {}

  // A failure of the transport.
  virtual void OnError(int code, const std::string& text);

  StreamOptions& stream_options() { return options_; }
  RtspErrorStatus& error_status() { return error_status_; }
  // Lines for the owner to log and remove.
  std::vector<std::string>& session_messages() { return messages_; }
  // Whether a transport has ever reported 404.
  bool not_found() const { return history_.not_found; }
  // Whether the last 461 came before any other, and before any successful PLAY.
  bool refused_on_first_try() const { return history_.refused_on_first_try; }
  // Whether the last client asked for RTP inside the RTSP connection, rather than over UDP.
  bool asked_for_interleaving() const { return history_.asked_for_interleaving; }

 private:
  using AnswerStep = void (VelmarRtspCommandHandler::*)(int code, const std::string& result);

  struct Track {
    Subsession* subsession = nullptr;  // of session_
    bool chosen = false;               // in this session, even if it then failed
    bool given_up = false;             // it failed once, and is not tried in any later session
    std::vector<std::string> codecs;   // the supported ones of the tracks seen so far
  };

  struct Handlers {
    std::unique_ptr<VideoMediaSessionPacketHandler> video;
    std::unique_ptr<AudioMediaSessionPacketHandler> audio;
    std::unique_ptr<MediaSessionPacketHandler> metadata;
  };

  // What is remembered from one session to the next.
  struct History {
    bool not_found = false;
    bool first_try = true;
    bool refused_on_first_try = false;
    bool asked_for_interleaving = false;
  };

  struct KeepAlive {
    int64_t last_sent = 0;  // in Unix seconds
    bool server_has_get_parameter = false;
  };

  Track& track(TrackKind kind) { return tracks_[static_cast<size_t>(kind)]; }
  const Track& track(TrackKind kind) const { return tracks_[static_cast<size_t>(kind)]; }

  // session.cpp
  void Shutdown();
  void OnTornDown();
  void ReleaseSession();

  // client.cpp
  void CreateClient();
  void ReadClientOptions();
  transport::ContentStreamFragmentUri ChooseAddress();
  void ReleaseTransport();

  // commands.cpp
  transport::ResponseHandler Then(AnswerStep step);
  void SendOptions();
  void ContinueAfterOPTIONS(int code, const std::string& result);
  void SendDescribe();
  void ContinueAfterDESCRIBE(int code, const std::string& result);
  void SendSetup(Subsession& subsession);
  void ContinueAfterSETUP(int code, const std::string& result);
  void SendPlay();
  void ContinueAfterPLAY(int code, const std::string& result);
  void SendTeardown();
  void ContinueAfterTEARDOWN(int code, const std::string& result);
  void KeepAliveIfDue(WallTime now);
  void SendKeepAlive();

  // setup.cpp
  void HandleRtspSetupState();
  bool IsWanted(TrackKind kind) const;
  void NoteFound(TrackKind kind, const Subsession& subsession);
  bool Choose(TrackKind kind, Subsession& subsession);
  bool Prepare(TrackKind kind, Subsession& subsession);
  bool PrepareVideo(const Subsession& subsession);
  bool PrepareAudio(const Subsession& subsession);
  bool PrepareMetadata(const Subsession& subsession);
  bool Initiate(TrackKind kind, Subsession& subsession);

  // reception.cpp
  void StartReading();
  bool StartTrack(TrackKind kind);
  void StartBackchannel();
  template <auto Callback>
  void RequestNextPayload(TrackKind kind, MediaBuffer& buffer);
  void ClientDataProc(const transport::FrameInfo& payload);
  void ClientAudioDataProc(const transport::FrameInfo& payload);
  void ClientMetaDataProc(const transport::FrameInfo& payload);
  bool ProcessVideo(const transport::FrameInfo& payload, uint64_t time);
  bool DeliverVideo(size_t produced);
  void ResumeVideo();
  void EndVideoPayload(bool frames_left, WallTime now);
  void ProcessAudio(size_t size, uint64_t time);
  uint64_t TimePayload(TrackKind kind, WallTime presented, WallTime now);
  void GrowAfterTruncation(MediaBuffer& buffer, const transport::FrameInfo& payload,
                           std::string_view where);
  bool IsVideoReady() const { return !handlers_.video || handlers_.video->ready(); }

  ipcam::IErrorStatus* listener_;
  const uint32_t device_number_;
  const uint32_t channel_;
  const uint32_t context_;

  transport::ContentStreamFragmentUri uri_;
  SessionSettings settings_;
  StreamOptions options_;
  History history_;

  RtspSessionState state_ = RtspSessionState::kClosed;
  RtspErrorStatus error_status_;
  std::vector<std::string> messages_;
  bool setup_done_ = false;
  TeardownCompletion teardown_completion_;
  KeepAlive keep_alive_;

  MediaBuffers buffers_;
  size_t video_buffer_estimate_ = 0;
  Handlers handlers_;
  PresentationClock presentation_clock_;

  // Each of these may rest on those before it.
  const std::unique_ptr<transport::FdSetTaskScheduler> scheduler_;
  std::shared_ptr<transport::BaseTransport> transport_;
  std::unique_ptr<transport::TransportRTSPClient> client_;
  std::shared_ptr<transport::BackchannelAudioSource> backchannel_source_;
  std::unique_ptr<transport::TransportMediaSession> session_;
  std::optional<transport::MediaSubsessionIterator> next_subsession_;
  std::array<Track, kTrackKindCount> tracks_;
  // Goes on with the frames of a payload that had more than one step's time allows.
  transport::EventTrigger video_resumption_{*scheduler_, [this] { ResumeVideo(); }};
  uint64_t video_payload_time_ = 0;  // of that payload
};

}  // namespace tolvik
