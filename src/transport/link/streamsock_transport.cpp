#include "transport/link/streamsock_transport.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/sockets.h"
#include "transport/link/socket_tools.h"
#include "transport/uri/url_text.h"
#include "util/numbers.h"

namespace tolvik::transport {
namespace {

constexpr size_t kReceiveBufferSize = RtpDeInterleave::kMaxLeftOver + 16 * 1024;
// About 3 MB in a step, so that one camera cannot starve the others.
constexpr int kMaxReadsPerStep = 32;

std::optional<uint16_t> RtspPort(const std::string& text) {
  const std::optional<uint16_t> port = text.empty() ? 0 : ParsePort(text);
  return port == 0 ? kDefaultRtspPort : port;
}

}  // namespace

StreamsockTransport::StreamsockTransport(FdSetTaskScheduler& scheduler,
                                         const ContentStreamFragmentUri& uri,
                                         Authenticator authenticator,
                                         std::shared_ptr<Options> options, ErrorCallback on_error)
    : BaseTransport(scheduler, uri, std::move(authenticator), std::move(options),
                    std::move(on_error)) {}

StreamsockTransport::~StreamsockTransport() = default;

bool StreamsockTransport::SendsReceiverReports() const {
  return options().Find("post_receiver_reports") != "false";
}

int StreamsockTransport::ReceiveBufferFloor() const {
  return DecimalOrZero(options().Find("RBuffSize").value_or(""));
}

int StreamsockTransport::Connect(ConnectCallback on_connected) {
  CloseConnection();
  const std::optional<uint16_t> port = RtspPort(GetUri().port);
  const std::optional<AddrInfo> camera =
      port ? Resolve(GetUri().host, *port, SocketType::kTcp) : std::nullopt;
  if (camera) socket_ = StartConnecting(*camera, ReceiveBufferFloor());
  if (!socket_) {
    FailLater(camera ? errno : ENXIO, "Cannot connect to");
    return 0;
  }

  if (!received_) received_ = std::make_unique_for_overwrite<uint8_t[]>(kReceiveBufferSize);
  on_connected_ = std::move(on_connected);
  watch_.Watch(socket_.get(), /*wants_write=*/true);
  return 0;
}

void StreamsockTransport::OnReady() {
  const std::shared_ptr<BaseTransport> keep_alive = shared_from_this();
  if (!connected_) return FinishConnecting();
  Receive();
  if (!unsent_.empty()) Flush();
}

void StreamsockTransport::FinishConnecting() {
  if (const int error = GetSocketError(socket_.get())) return FailNow(error, "Cannot connect to");

  // The readiness may have been that of an earlier socket with the same number.
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(socket_.get(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) return;

  camera_ = peer;
  connected_ = true;
  watch_.Watch(socket_.get());
  if (const ConnectCallback on_connected = std::exchange(on_connected_, nullptr)) on_connected(0);
}

// What the last step left goes first, and nothing is read until it is gone.
void StreamsockTransport::Receive() {
  const MonotonicTime deadline = MonotonicNow() + kMaxTimePerSocket;
  if (backlog_ && !TakeReceived(left_over_, deadline)) return;
  for (int reads = 0; reads < kMaxReadsPerStep; ++reads) {
    const size_t room = kReceiveBufferSize - left_over_;
    const ssize_t count = ::recv(socket_.get(), received_.get() + left_over_, room, 0);
    if (count < 0 && IsTransient(errno)) return;
    if (count < 0) return FailNow(errno, "Lost the connection to");
    if (count == 0) return FailNow(ENOTCONN, "Connection closed by");

    if (!TakeReceived(left_over_ + count, deadline)) return;
    if (static_cast<size_t>(count) < room) return;  // the socket is drained
    if (MonotonicNow() >= deadline) return;
  }
}

// False when the connection has gone, or when the time ran out before all that came was taken.
// Then the socket is watched for writing too, which it always is, so that the next step comes at
// once whether or not more arrives.
bool StreamsockTransport::TakeReceived(size_t size, MonotonicTime deadline) {
  const size_t used = DeInterleave({received_.get(), size}, deadline);
  if (!connected_) return false;
  left_over_ = size - used;
  std::memmove(received_.get(), received_.get() + used, left_over_);
  backlog_ = interrupted();
  watch_.Watch(socket_.get(), /*wants_write=*/backlog_ || !unsent_.empty());
  return !backlog_;
}

size_t StreamsockTransport::SendRtspRequest(ByteView message) {
  // The report that is on its way will fail this request along with the others.
  if (failure_.code != 0) return message.size();
  if (!HasRoomFor(message.size())) return 0;
  unsent_ += AsText(message);
  Flush();
  return message.size();
}

bool StreamsockTransport::SendInterleaved(ByteView packet, uint8_t channel) {
  if (packet.size() > UINT16_MAX || !HasRoomFor(packet.size())) return false;
  unsent_ += AsText(InterleaveHeader(channel, packet.size()));
  unsent_ += AsText(packet);
  Flush();
  return connected_;
}

bool StreamsockTransport::HasRoomFor(size_t size) const {
  return connected_ && unsent_.size() + size <= kMaxUnsent;
}

void StreamsockTransport::Flush() {
  const ssize_t sent = ::send(socket_.get(), unsent_.data(), unsent_.size(), MSG_NOSIGNAL);
  if (sent < 0 && !IsTransient(errno)) return FailLater(errno, "Cannot send to");
  if (sent > 0) unsent_.erase(0, sent);
  watch_.Watch(socket_.get(), /*wants_write=*/!unsent_.empty() || backlog_);
}

void StreamsockTransport::ResetTransport() {
  BaseTransport::ResetTransport();
  if (!unsent_.empty()) Flush();
  CloseConnection();
  failure_ = {};
  udp_routes_.clear();
}

void StreamsockTransport::CloseConnection() {
  watch_.Stop();
  socket_.Reset();
  on_connected_ = nullptr;
  connected_ = false;
  unsent_.clear();
  left_over_ = 0;
  backlog_ = false;
}

void StreamsockTransport::FailLater(int error, std::string_view what) {
  CloseConnection();
  if (failure_.code != 0) return;
  failure_ = {-error, std::string(what) + " " + GetUri().host};
  // Unlike strerror, this does not follow the host's locale.
  const char* const reason = error == ENOTCONN ? nullptr : ::strerrordesc_np(error);
  if (reason) failure_.text.append(": ").append(reason);
  failed_.triggerEvent();
}

void StreamsockTransport::FailNow(int error, std::string_view what) {
  FailLater(error, what);
  ReportFailure();
}

void StreamsockTransport::ReportFailure() {
  const Failure failure = std::exchange(failure_, {});
  if (failure.code != 0) ReportConnectionLost(failure.code, failure.text);
}

}  // namespace tolvik::transport
