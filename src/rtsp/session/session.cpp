// The life of a session: opening, the passes of the loop, closing.
#include "rtsp/session/session.h"

#include "rtsp/session/texts.h"
#include "util/text.h"

namespace tolvik {

VelmarRtspCommandHandler::VelmarRtspCommandHandler(ipcam::IErrorStatus* listener,
                                                   uint32_t device_number, uint32_t channel,
                                                   uint32_t context)
    : listener_(listener),
      device_number_(device_number),
      channel_(channel),
      context_(context),
      scheduler_(transport::FdSetTaskScheduler::createNew()) {}

VelmarRtspCommandHandler::~VelmarRtspCommandHandler() {
  StopCallbacks();
  Shutdown();
}

void VelmarRtspCommandHandler::StopCallbacks() {
  listener_ = nullptr;
  teardown_completion_ = nullptr;
  if (transport_) transport_->DropErrorCallback();
}

void VelmarRtspCommandHandler::Open() {
  messages_.clear();
  if (state_ == RtspSessionState::kTornDown) OnTornDown();
  if (client_) return Close();

  keep_alive_ = {.last_sent = UnixSeconds()};
  presentation_clock_.StartSession(options_.time_source);
  CreateClient();
  if (client_) SendOptions();
}

void VelmarRtspCommandHandler::Close() { Shutdown(); }

void VelmarRtspCommandHandler::Teardown(TeardownCompletion completion) {
  teardown_completion_ = std::move(completion);
  SendTeardown();
}

int VelmarRtspCommandHandler::PrepareFdSets(FdSets& sets) {
  if (state_ == RtspSessionState::kTornDown) {
    OnTornDown();
    return -1;
  }
  if (backchannel_source_) backchannel_source_->AnnounceQueuedFrames();
  return scheduler_->fdset(sets);
}

bool VelmarRtspCommandHandler::ProcessFdSets(const FdSets& ready) {
  scheduler_->perform(ready);
  return false;
}

void VelmarRtspCommandHandler::PushBackchannelAudio(ByteView samples) {
  if (backchannel_source_) backchannel_source_->PushFrame(samples);
}

void VelmarRtspCommandHandler::OnError(int code, const std::string& text) {
  if (code == kStatusNotFound) history_.not_found = true;
  // The text may quote the camera, and it is logged either way.
  if (listener_) {
    listener_->OnTransportError(code, WithoutLogin(BlankControls(text)));
  } else {
    error_status_.SetText(code, transport_ ? transport_->GetName() : "", BlankControls(text));
  }
}

void VelmarRtspCommandHandler::Shutdown() {
  if (!client_) return;
  if (session_ && state_ != RtspSessionState::kTornDown)
    client_->sendTeardownCommand(*session_, {});
  ReleaseSession();
}

void VelmarRtspCommandHandler::OnTornDown() {
  state_ = RtspSessionState::kClosed;
  ReleaseSession();
  if (const auto completion = std::exchange(teardown_completion_, nullptr)) {
    completion(0, "Stream Torndown");
  }
}

void VelmarRtspCommandHandler::ReleaseSession() {
  for (Track& each : tracks_) each.subsession = nullptr;
  next_subsession_.reset();
  session_.reset();  // stops every source and the sink, so the buffers can go
  backchannel_source_.reset();
  handlers_ = {};
  buffers_.Release();
  client_.reset();  // last, since it may report an error to an owner who then looks at us
}

std::string VelmarRtspCommandHandler::GetSdpLinesForMedia(std::string_view medium) const {
  const std::optional<TrackKind> kind = TrackKindOfMedium(medium);
  if (!kind || kind == TrackKind::kBackchannel || !HasTrack(*kind)) return "";
  return track(*kind).subsession->savedSDPLines();
}

std::string VelmarRtspCommandHandler::GetSdpLineValueForMedia(std::string_view medium,
                                                              std::string_view key) const {
  return FindSdpLineValue(GetSdpLinesForMedia(medium), key);
}

std::string VelmarRtspCommandHandler::GetSessionString() const {
  return session_ ? session_->sessionName() : "";
}

}  // namespace tolvik
