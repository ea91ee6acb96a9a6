// Supervision: when to connect, when to give a session up, and what the host is told of it.
#include "rtsp/input.h"

#include <cerrno>
#include <cstdlib>

#include "host/event_documents.h"
#include "host/log.h"
#include "host/status_codes.h"
#include "util/xml.h"

namespace tolvik {
namespace {

using transport::TransportType;

constexpr int64_t kLongestSilenceSeconds = 9;

// For every hour of the week.
std::unique_ptr<TiXmlElement> MakeSchedule(int record) {
  auto schedule = std::make_unique<TiXmlElement>("Schedule");
  AddElement(*schedule, "Entry", {{"FirstHour", 0}, {"LastHour", 167}, {"Record", record}});
  return schedule;
}

}  // namespace

InputSettings::InputSettings()
    : audio_schedule(MakeSchedule(0)),
      video_schedule(MakeSchedule(2)),
      digital_ptz(std::make_unique<TiXmlElement>("DigPTZ")) {
  AddElement(*digital_ptz, "Presets", {{"MaxPresets", 16}});
}

void VelmarRTSPInput::StoreElementClone(std::unique_ptr<TiXmlElement>& slot,
                                        const TiXmlElement* source) {
  slot = source ? std::make_unique<TiXmlElement>(*source) : nullptr;
}

VelmarRTSPInput::VelmarRTSPInput(ipcam::IErrorStatus* listener, uint32_t device_number,
                                 uint32_t channel, uint32_t context, bool ignore_resolution_change)
    : VelmarRtspCommandHandler(listener, device_number, channel, context),
      ignore_resolution_change_(ignore_resolution_change) {}

VelmarRTSPInput::~VelmarRTSPInput() {
  StopCallbacks();
  Disconnect(false);
}

void VelmarRTSPInput::Connect() {
  Log(LogLevel::kInfo, "%s connecting to RTSP stream.", display_name_.c_str());
  link_.last_attempt = link_.last_activity = UnixSeconds();
  stream_options().ReadForConnection(uri().options);
  session_settings().log_name = display_name_;
  Open();
}

void VelmarRTSPInput::Disconnect(bool reconnect_now) {
  Close();
  link_.connect_allowed = true;
  link_.last_attempt = link_.connected || reconnect_now ? 0 : UnixSeconds();
  SetConnected(false);
}

int VelmarRTSPInput::Supervise(FdSets& sets, int reconnect_seconds) {
  if (std::exchange(link_.fall_back_now, false)) {
    Disconnect(true);
    return -1;
  }
  link_.reconnect_seconds = reconnect_seconds;
  // Distances, so that a clock that was set back does not hold the stream up.
  const int64_t now = UnixSeconds();
  if (HasClient()) {
    CloseIfSilent(now);
  } else if (link_.connect_allowed &&
             (link_.last_attempt == 0 || std::abs(now - link_.last_attempt) >= reconnect_seconds)) {
    Connect();
  }
  // Not the virtual call: an owner that derives from us comes here from its own PrepareFdSets.
  return VelmarRtspCommandHandler::PrepareFdSets(sets);
}

void VelmarRTSPInput::CloseIfSilent(int64_t now) {
  if (std::abs(now - link_.last_activity) <= kLongestSilenceSeconds) return;
  if (link_.connected) {
    Log(LogLevel::kNotice, "%s: stream timeout.", display_name_.c_str());
  } else {
    Log(LogLevel::kInfo, "%s: media session timeout.", display_name_.c_str());
  }
  Disconnect(link_.connected);
}

void VelmarRTSPInput::SetConnected(bool connected) {
  if (connected == link_.connected) return;
  link_.connected = connected;
  if (HasTrack(TrackKind::kAudio) && !HasTrack(TrackKind::kVideo)) {
    SendAudioChannelConnected(device_number(), channel(), connected, TimeStamp::Now());
  } else {
    ReportConnection(connected ? GetStatusCode0() : GetStatusCode1());
  }
  Log(LogLevel::kInfo, "%s Context %d is %sconnected.", display_name_.c_str(),
      static_cast<int>(context()), connected ? "" : "NOT ");
}

// Only a change of state is news: of several failures in a row the host hears the first.
void VelmarRTSPInput::ReportConnection(int status) {
  if (link_.reported == link_.connected) return;
  link_.reported = link_.connected;
  SendDeviceConnectionState(
      {ContextAddress::Kind::kChannelInContext, device_number(), channel(), context()}, status,
      link_.connected);
}

void VelmarRTSPInput::OnError(int code, const std::string& text) {
  if (code == kStatusNotFound && !not_found()) link_.fall_back_now = true;
  VelmarRtspCommandHandler::OnError(code, text);
}

bool VelmarRTSPInput::ProcessFdSets(const FdSets& ready) {
  VelmarRtspCommandHandler::ProcessFdSets(ready);
  NoteCutPicture();
  HandleErrorStatus();
  LogSessionMessages();
  const bool video_changed = FollowVideoFormat();
  const bool audio_changed = audio_handler() && audio_handler()->TakeFormatChanged();
  return video_changed || audio_changed;
}

void VelmarRTSPInput::HandleErrorStatus() {
  if (error_status().code == 0) return;
  const RtspErrorStatus status = std::exchange(error_status(), {});
  const bool is_error = RtspErrorStatus::IsErrorCode(status.code);
  Log(is_error ? LogLevel::kNotice : LogLevel::kInfo, "%s: [%d] %s.", display_name_.c_str(),
      status.code, status.text.c_str());
  if (status.code == kWarningBufferIncreased) NoteActivity();
  if (is_error) RecoverFrom(status.code);
}

void VelmarRTSPInput::RecoverFrom(int error) {
  ReportConnection(error);
  if (error == kStatusUnsupportedTransport) {
    // What was refused decides, not the type: "rtsp" and "rtspu" both ask for UDP.
    uri().transport_type = asked_for_interleaving() ? TransportType::kRtsp : TransportType::kTcp;
    uri().transport_explicit = false;
    Disconnect(refused_on_first_try());
  } else if (error != -ENOTCONN) {  // a broken connection is left to the time-outs
    Disconnect(false);
  }
}

void VelmarRTSPInput::LogSessionMessages() {
  for (const std::string& message : session_messages()) {
    Log(LogLevel::kInfo, "%s: %s", display_name_.c_str(), message.c_str());
  }
  session_messages().clear();
}

// A new format gets a new session, which starts with a key frame in a buffer of the right size.
bool VelmarRTSPInput::FollowVideoFormat() {
  VideoMediaSessionPacketHandler* handler = video_handler();
  if (!handler || !handler->TakeFormatChanged()) return false;
  const bool new_codec = AdoptCodec(*handler);
  const bool new_size = !ignore_resolution_change_ && HasNewPictureSize(*handler);
  const bool new_pictures = !ignore_resolution_change_ && AdoptPictureFormat(*handler);
  if (!new_codec && !new_pictures) return false;
  RestartForNewFormat(new_size);
  return true;
}

// Only a size that was read, both its sides: a stream whose parameter sets cannot be read may still
// change its codec or its frame rate.
bool VelmarRTSPInput::HasNewPictureSize(const VideoMediaSessionPacketHandler& handler) const {
  return handler.width() > 0 && handler.height() > 0 &&
         (handler.width() != GetExpectedWidth() || handler.height() != GetExpectedHeight());
}

// A camera whose picture size differs at every connection would otherwise be reconnected as fast
// as it answers, and each time the host would get a Devices document and the file a save. A new
// format after frames have flowed, as when the host changed the frame rate, is followed at once.
void VelmarRTSPInput::RestartForNewFormat(bool new_size) {
  const int64_t now = UnixSeconds();
  const bool recent = link_.last_format_restart &&
                      std::abs(now - *link_.last_format_restart) < link_.reconnect_seconds;
  link_.last_format_restart = now;
  if (!recent) {
    Disconnect(true);
    return;
  }
  if (new_size) {
    Log(LogLevel::kNotice,
        "%s: the picture size keeps changing, now %dx%d. The next attempt is in %d s.",
        display_name_.c_str(), expected_.width, expected_.height, link_.reconnect_seconds);
  } else {
    Log(LogLevel::kNotice, "%s: the video format keeps changing. The next attempt is in %d s.",
        display_name_.c_str(), link_.reconnect_seconds);
  }
  Disconnect(false);
  link_.last_attempt = now;  // as after a failed attempt, also when frames had flowed
}

bool VelmarRTSPInput::AdoptCodec(const VideoMediaSessionPacketHandler& handler) {
  const transport::HostVideoCodec codec = transport::CodecIndexFromName(handler.codec_name());
  if (codec == transport::HostVideoCodec::kInvalid) return false;
  return std::exchange(expected_.codec, codec) != codec;
}

bool VelmarRTSPInput::AdoptPictureFormat(const VideoMediaSessionPacketHandler& handler) {
  const bool new_rate = handler.frame_rate() >= 1 && handler.frame_rate() != expected_.frame_rate;
  if (!new_rate && !HasUnexpectedSize(handler)) return false;
  // A stream may tell its frame rate before any picture has told its size.
  if (handler.width() > 0 && handler.height() > 0) {
    expected_.width = handler.width();
    expected_.height = handler.height();
  }
  expected_.frame_rate = handler.frame_rate();
  return true;
}

}  // namespace tolvik
