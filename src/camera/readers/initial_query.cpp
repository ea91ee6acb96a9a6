// The batch of requests by which the device learns its camera.

#include <cstdlib>

#include "camera/device.h"
#include "camera/streams/input.h"
#include "host/host_link.h"
#include "host/log.h"
#include "host/plugin_instance.h"

namespace tolvik {
namespace {

std::string BuildInitialListGroups() {
  return "*,System.Status.VideoIn.Ch0.standard,Network.*,VideoIn.Ch0.color.*,Version.*,"
         "AudioIn.*,AudioOut.*,brand.brand";
}

}  // namespace

void CDevice::RestartDiscovery() {
  alert_stream_.Close(/*reconnect_now=*/false);
  RunInitialQuery();
}

// The event-notify stream is left as it is: the camera it reads from is the same.
void CDevice::RunInitialQuery() {
  session_.DropQueuedRequests();
  session_.CloseConfigSocket(NextConnect::kAtOnce);
  session_.ForgetLostRequests();
  if (video_input_) video_input_->Restart(/*clear_url=*/true);
  query_ = {.state = InitialQuery::State::kRunning, .discovery = true, .credentials_pending = true};
  QueryAllGroups();
}

void CDevice::QueryAllGroups() {
  query_.asked_for_8000_hz = false;
  QueueRequest(ListRequest("System.Info", BuildInitialListGroups()));
  QueueRequest(AnalyticsListRequest("Ch0.enable,VCA.Ch0.nbrofrule"));
  QueueRequest(ListRequest("BITXT.Ch0.St0", "*"));
  QueueRequest(QueryRequest("VideoCodec", "Ch0.St0.standard"));  // its reply ends discovery
  QueueRequest(ListRequest("Event", "Notify.tcp.listenport"));
  QueueRequest(ListRequest("Server", "RTSP.S0.port"));
  QueueRequest(ListRequest("UART", "*"));
  QueueRequest(PtzInfoRequest());
  QueueRequest(ListRequest("Brand", "prodshortname"));  // its reader needs the PTZ id
  QueueRequest(ListRequest("System.DateTime",
                           "syncsource,System.DateTime.NTP.nbrofserver,System.DateTime.NTP.s0,"
                           "System.DateTime.TZ.name"));
  QueueRequest(ListRequest("MD", "*"));
  QueueRequest(ListRequest("Server.RTSP.S0.Unicast.RTP0",
                           "includeaudio,Server.RTSP.S0.Unicast.RTP0.includemeta,"
                           "Server.RTSP.S0.Unicast.RTP0.url"));
}

void CDevice::NoteEndOfInitialQuery() {
  using State = InitialQuery::State;
  if (query_.state != State::kRunning || !IsCgiIdle()) return;
  query_.state = session_.has_lost_requests() ? State::kIncomplete : State::kComplete;
  query_.drain_time = UnixSeconds();
}

// The lost request may be the one that the stream depends on, and nothing else would ask again.
// A stream that could not open whatever the camera said is no reason to ask.
void CDevice::RepeatIncompleteQuery(int64_t now) {
  if (query_.state != InitialQuery::State::kIncomplete) return;
  if (video_input_ && video_input_->connected()) {
    query_.state = InitialQuery::State::kNone;
    return;
  }
  const int interval = PluginIdentity().SecondsPerConnect();
  const bool stream_may_open = interval > 0 && (!video_input_ || video_input_->IsEnabled());
  if (stream_may_open && enabled_ && IsCgiIdle() && std::abs(now - query_.drain_time) >= interval) {
    Log(LogLevel::kInfo, "%s - No stream after an incomplete initial query. Asking again.",
        log_name());
    RunInitialQuery();
  }
}

}  // namespace tolvik
