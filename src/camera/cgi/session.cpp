#include "camera/cgi/session.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "host/host_link.h"
#include "host/log.h"
#include "host/plugin_instance.h"
#include "host/sockets.h"
#include "util/clock.h"
#include "util/text.h"

namespace tolvik {
namespace {

using Kind = CgiReply::Kind;

constexpr size_t kMaxReplySize = 65535;
constexpr int kReceiveTimeoutSeconds = 30;
// Looking up a name blocks the loop, so one that does not resolve is not tried on every pass.
constexpr int kSocketRetrySeconds = 10;

}  // namespace

CgiSession::CgiSession(const CgiEndpoint& endpoint, RequestQueue& queue, ReplyHandler handler)
    : endpoint_(endpoint), queue_(queue), handler_(std::move(handler)) {}

bool CgiSession::MayConnect(int64_t now) const {
  if (exchange_) return false;
  if (!last_attempt_) return true;
  const int interval = PluginIdentity().SecondsPerConnect();
  const int wait = last_attempt_->got_socket ? interval : std::min(interval, kSocketRetrySeconds);
  return std::abs(now - last_attempt_->time) >= wait;
}

void CgiSession::ConnectConfigSocket(int64_t now) {
  UniqueFd socket = CreateSocket(endpoint_.address, endpoint_.port, SocketType::kTcp);
  if (!socket) {
    last_attempt_ = {.time = UnixSeconds()};  // the look-up itself may have taken long
    return;
  }
  last_attempt_ = {.time = now, .got_socket = true};
  CgiRequest request = queue_.TakeFront();
  std::string text = FormatRequest(request, endpoint_.address, endpoint_.credentials);
  exchange_ = {std::move(socket), std::move(request), std::move(text), "", now};
}

void CgiSession::CloseConfigSocket(NextConnect next) {
  if (exchange_) has_lost_requests_ = true;
  exchange_.reset();
  if (next == NextConnect::kAtOnce) last_attempt_.reset();
}

void CgiSession::DropQueuedRequests() {
  if (!queue_.empty()) has_lost_requests_ = true;
  queue_.Clear();
}

int CgiSession::PrepareFdSets(FdSets& sets) const {
  if (!exchange_) return -1;
  const int socket = exchange_->socket.get();
  if (exchange_->unsent.empty()) {
    sets.read.Add(socket);
  } else {
    sets.write.Add(socket);
    sets.error.Add(socket);
  }
  return socket;
}

bool CgiSession::ProcessFdSets(const FdSets& ready) {
  if (!exchange_) return false;
  Exchange& exchange = *exchange_;
  const int socket = exchange.socket.get();
  const bool sending = !exchange.unsent.empty();
  if (sending && ready.write.Contains(socket)) return !SendConfigSocket(exchange);
  // Before any read, so that a camera that trickles its reply cannot hold its queue for ever.
  if (!sending && IsReplyOverdue(exchange)) return TimeOut();
  if (!sending && ready.read.Contains(socket)) return !ReceiveResponse(exchange);
  if (ready.error.Contains(socket)) return HandleException(exchange);
  return false;
}

bool CgiSession::SendConfigSocket(Exchange& exchange) {
  const int socket = exchange.socket.get();
  const ssize_t sent = ::send(socket, exchange.unsent.data(), exchange.unsent.size(), MSG_NOSIGNAL);
  if (sent < 0) {
    if (errno == EAGAIN) return true;
    // This is also where a refused connection shows.
    Log(LogLevel::kError, "%s - Send() - Config socket received error %d.\n", name(), errno);
    RetryLater(exchange);
    return false;
  }
  if (local_address_.empty()) local_address_ = GetLocalAddress(socket);
  exchange.unsent.erase(0, sent);
  exchange.last_sent = UnixSeconds();
  return true;
}

bool CgiSession::ReceiveResponse(Exchange& exchange) {
  std::array<char, kMaxReplySize> buffer;
  const size_t room = kMaxReplySize - exchange.received.size();
  const ssize_t count = ::recv(exchange.socket.get(), buffer.data(), room, 0);
  if (count > 0) {
    exchange.received.append(buffer.data(), count);
    return HandleResponse(exchange);
  }
  if (count < 0 && errno == EAGAIN) {
    Log(LogLevel::kNotice, "%s Recv - config socket received would block.\n", name());
    return false;
  }
  if (count < 0) {
    Log(LogLevel::kError, "%s Recv - config socket received error %d.\n", name(), errno);
  } else {
    Log(LogLevel::kNotice,
        "%s - Recv - Returned an invalid response to a configuration request. Waiting on "
        "reconnection timeout to try again.",
        name());
  }
  CloseConfigSocket(NextConnect::kAfterInterval);
  return count == 0;
}

bool CgiSession::HandleResponse(Exchange& exchange) {
  const CgiReply reply = ParseReply(exchange.request.action, exchange.received);
  switch (reply.kind) {
    case Kind::kIncomplete:
      return false;
    case Kind::kBusy:
      HandleBusyResponse(exchange);
      return false;
    case Kind::kRefused:
      Log(LogLevel::kNotice, "%s - Device response is not 200 OK. ", name());
      RetryLater(exchange);
      return false;
    case Kind::kNotFound:
      Log(LogLevel::kNotice, "%s - The camera has no %s. Going on without it.", name(),
          std::string(ScriptPath(exchange.request.script)).c_str());
      Finish();
      return true;
    default:
      std::string text = std::move(exchange.received);
      const bool complete = IsResponseComplete(text);
      Finish();
      Deliver(reply, text);
      return complete;
  }
}

void CgiSession::HandleBusyResponse(Exchange& exchange) {
  Log(LogLevel::kNotice, "%s - 503. Service Not Available", name());
  // A camera without a PTZ head answers so for ever.
  if (exchange.request.action == CgiRequest::Action::kPtzInfo) {
    Finish();
  } else {
    RetryLater(exchange);
  }
}

void CgiSession::Deliver(const CgiReply& reply, const std::string& text) {
  if (reply.kind == Kind::kAcknowledged) return;
  if (reply.IsForReaders() && handler_(reply)) return;
  if (reply.kind != Kind::kUnreadable) {
    Log(LogLevel::kNotice, "%s - An invalid request was sent ", name());
  }
  // The page keeps its lines. Any other control becomes a blank: it still ends a URL for the
  // cut of its login, and a NUL no longer ends the line there.
  Log(LogLevel::kNotice, "%s - Error parsing out the device response. \n%s\n", name(),
      BlankControls(text, "\r\n").c_str());
}

bool CgiSession::HandleException(Exchange& exchange) {
  Log(LogLevel::kError, "%s - Socket Exception. Closing socket and waiting on reconnect timeout\n",
      name());
  RetryLater(exchange);
  return true;
}

bool CgiSession::IsReplyOverdue(const Exchange& exchange) const {
  return std::abs(UnixSeconds() - exchange.last_sent) >= kReceiveTimeoutSeconds;
}

bool CgiSession::TimeOut() {
  Log(LogLevel::kNotice, "%s - Socket Receive Timeout.\n", name());
  CloseConfigSocket(NextConnect::kAtOnce);
  return true;
}

void CgiSession::Finish() {
  exchange_.reset();
  last_attempt_.reset();
}

void CgiSession::RetryLater(Exchange& exchange) {
  queue_.PutBack(std::move(exchange.request));
  exchange_.reset();
}

}  // namespace tolvik
