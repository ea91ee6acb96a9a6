// The requests of RFC 2326 section 10, and what is taken from their answers.
#include <cerrno>
#include <charconv>
#include <utility>

#include "transport/rtsp/client.h"
#include "transport/rtsp/request_urls.h"

namespace tolvik::transport {
namespace {

// Nothing for the normal rate of 1.
std::string RateLine(std::string_view name, float rate) {
  // An exact comparison is enough, as the default of PlayParameters is exactly 1. Zero and
  // negative rates do get a line.
  if (rate == 1) return "";
  char text[64];
  // Fixed notation with three decimals, so 0.5 becomes "0.500" and -2 becomes "-2.000", whatever
  // the locale. The largest float needs 39 digits before the point, which with sign, point and
  // decimals still fits in 64 characters, so the error code is not looked at.
  const auto printed = std::to_chars(text, text + sizeof text, rate, std::chars_format::fixed, 3);
  return FieldLine(name, {text, printed.ptr});
}

std::string PlayLines(const PlayParameters& play) {
  // An end without a start is dropped. A start without an end leaves the range open, as in
  // "clock=20240131T235959Z-".
  const std::string range = play.start.empty() ? "" : "clock=" + play.start + "-" + play.end;
  return FieldLine("Range", range) + RateLine("Scale", play.scale) + RateLine("Speed", play.speed);
}

// Without this, a description past the limit would only leave the caller without a session.
ResponseHandler RefusingTooManyTracks(ResponseHandler handler) {
  // An empty handler must stay empty. Wrapped, it would count as somebody waiting in
  // MakeRoomForRequest, and the call to the empty function inside would throw.
  if (!handler) return handler;
  return [handler = std::move(handler)](int code, const std::string& result) {
    // The parsed description is used as a test and then thrown away; the caller still gets the
    // text. Failures pass through unparsed, since their result is a status line or an error text.
    if (code != 0 || ParseSessionDescription(result)) return handler(code, result);
    handler(-EMSGSIZE, "The camera describes more than " + std::to_string(kMaxTracks) + " tracks");
  };
}

}  // namespace

// The common start of requests within a session. The URL is fixed here from the current base_url_,
// so a DESCRIBE has to be answered before this if its base is to count. The method is kept as a
// view and must outlive the request; the callers pass literals. Send fills in the CSeq.
TransportRTSPClient::Request TransportRTSPClient::SessionRequest(
    std::string_view method, const TransportMediaSession& session, ResponseHandler handler) const {
  return {.method = method,
          .url = ControlUrl(base_url_, session.controlPath()),
          .in_session = true,
          .handler = std::move(handler)};
}

// ONVIF Streaming section 5.3: a camera describes its back channel only to a client that asks.
std::string TransportRTSPClient::BackchannelField() const {
  if (!transport_->IsBackchannelSupported()) return "";
  return FieldLine("Require", "www.onvif.org/ver20/backchannel");
}

unsigned TransportRTSPClient::sendOptionsCommand(ResponseHandler handler,
                                                 const Authenticator* login) {
  // in_session stays false, so this goes out without a Session field even after a SETUP.
  return Send({.method = "OPTIONS", .url = url_, .handler = std::move(handler)}, login);
}

unsigned TransportRTSPClient::sendOptionsCommand(const TransportMediaSession& session,
                                                 ResponseHandler handler,
                                                 const Authenticator* login) {
  // Unlike the overload above, this one names the session's control URL and carries the session id
  // once there is one.
  return Send(SessionRequest("OPTIONS", session, std::move(handler)), login);
}

unsigned TransportRTSPClient::sendDescribeCommand(ResponseHandler handler,
                                                  const Authenticator* login) {
  Request request{.method = "DESCRIBE",
                  .url = url_,
                  .fields = FieldLine("Accept", "application/sdp") + BackchannelField(),
                  .handler = RefusingTooManyTracks(std::move(handler))};
  // The absorb step runs before the handler, so a handler that sends SETUP at once already builds
  // its URLs on the new base. Capturing this is enough, as the client owns its waiting requests
  // and runs absorb itself.
  request.absorb = [this](const RtspMessage& answer) { base_url_ = BaseUrl(answer, url_); };
  return Send(std::move(request), login);
}

unsigned TransportRTSPClient::sendSetupCommand(TransportMediaSubsession& subsession,
                                               ResponseHandler handler,
                                               const Authenticator* login) {
  // The first SETUP has no session to name yet, and Transmit leaves the field out. Those sent
  // after its answer carry the id and so join the same session.
  Request request{
      .method = "SETUP",
      .url = ControlUrl(base_url_, subsession.controlPath()),
      .in_session = true,
      .fields = FieldLine("Transport", transport_->OfferRoute(subsession)) + BackchannelField(),
      .handler = std::move(handler)};
  // The track is held weakly, because the subsession may be gone when the answer comes. The
  // session is joined even then, so that a TEARDOWN can still end it on the server. A subsession
  // that no shared_ptr owns gives an empty pointer here, and its route would not be accepted.
  request.absorb = [this, track = subsession.weak_from_this()](const RtspMessage& answer) {
    JoinSession(ParseSessionField(answer.Find("Session").value_or("")));
    if (const auto alive = track.lock()) {
      transport_->AcceptRoute(*alive, ParseTransportField(answer.Find("Transport").value_or("")));
    }
  };
  return Send(std::move(request), login);
}

// Many cameras name the time-out in their first answer only.
void TransportRTSPClient::JoinSession(const SessionField& named) {
  // The session comes into being even when the answer names no id, so session_ also records that a
  // SETUP has succeeded; sendTeardownCommand relies on that.
  SessionField& session = session_ ? *session_ : session_.emplace();
  if (!named.id.empty()) session.id = named.id;
  // A first answer with 60 seconds and a second with none leave 60 in place.
  if (named.timeout_seconds != 0) session.timeout_seconds = named.timeout_seconds;
}

unsigned TransportRTSPClient::sendPlayCommand(const TransportMediaSession& session,
                                              ResponseHandler handler,
                                              const PlayParameters& parameters,
                                              const Authenticator* login) {
  Request request = SessionRequest("PLAY", session, std::move(handler));
  // PLAY asks for the back channel again, as DESCRIBE and SETUP do.
  request.fields = PlayLines(parameters) + BackchannelField();
  return Send(std::move(request), login);
}

unsigned TransportRTSPClient::sendGetParameterCommand(const TransportMediaSession& session,
                                                      ResponseHandler handler,
                                                      std::string_view name,
                                                      const Authenticator* login) {
  Request request = SessionRequest("GET_PARAMETER", session, std::move(handler));
  // Transmit adds the content fields only for a body that is not empty, so a keep-alive has
  // neither type nor length.
  if (!name.empty()) request.body = std::string(name) + "\r\n";
  return Send(std::move(request), login);
}

unsigned TransportRTSPClient::sendSetParameterCommand(const TransportMediaSession& session,
                                                      ResponseHandler handler,
                                                      std::string_view name, std::string_view value,
                                                      const Authenticator* login) {
  Request request = SessionRequest("SET_PARAMETER", session, std::move(handler));
  // The name "gain" with the value "5" gives "gain: 5" and a line end, 9 bytes in all. A value
  // without a name is dropped.
  if (!name.empty()) request.body = std::string(name) + ": " + std::string(value) + "\r\n";
  return Send(std::move(request), login);
}

unsigned TransportRTSPClient::sendTeardownCommand(const TransportMediaSession& session,
                                                  ResponseHandler handler,
                                                  const Authenticator* login) {
  if (!session_) return 0;
  Request request = SessionRequest("TEARDOWN", session, std::move(handler));
  // Only a successful answer forgets the session. After a refusal it is still there for another
  // TEARDOWN, and a repeat after a 401 still carries its id.
  request.absorb = [this](const RtspMessage&) { session_.reset(); };
  return Send(std::move(request), login);
}

}  // namespace tolvik::transport
