// The half of StreamsockTransport that carries RTP and RTCP over UDP.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "transport/link/socket_tools.h"
#include "transport/link/streamsock_transport.h"
#include "transport/session/media_subsession.h"

namespace tolvik::transport {
namespace {

// A key frame comes as one burst and waits here while the loop sleeps. The system grants no more
// than net.core.rmem_max.
constexpr int kKeyFrameRoom = 4 * 1024 * 1024;
// So that one camera cannot starve the others.
constexpr size_t kMaxDatagramsPerStep = 4096;

}  // namespace

struct StreamsockTransport::UdpRoute {
  std::weak_ptr<TransportMediaSubsession> subsession;
  UdpSocketPair sockets;
  std::optional<RtpRtcpPair> server_ports;
  std::optional<SocketWatch> rtp_watch;
  std::optional<SocketWatch> rtcp_watch;
};

std::shared_ptr<StreamsockTransport::UdpRoute> StreamsockTransport::FindRoute(
    const TransportMediaSubsession& subsession) const {
  for (const std::shared_ptr<UdpRoute>& route : udp_routes_) {
    if (route->subsession.lock().get() == &subsession) return route;
  }
  return nullptr;
}

std::string StreamsockTransport::OfferRoute(TransportMediaSubsession& subsession) {
  if (IsStreamUsingTcp()) return BaseTransport::OfferRoute(subsession);
  std::erase(udp_routes_, FindRoute(subsession));
  std::optional<UdpSocketPair> sockets = OpenUdpSocketPair();
  if (!sockets) {
    FailLater(errno, "Cannot open UDP ports for");
    return "";
  }
  RaiseReceiveBuffer(sockets->rtp.get(), std::max(ReceiveBufferFloor(), kKeyFrameRoom));
  if (!batch_) batch_ = std::make_unique<DatagramBatch>();

  UdpRoute& route = *udp_routes_.emplace_back(std::make_shared<UdpRoute>());
  route.subsession = subsession.weak_from_this();
  route.sockets = std::move(*sockets);
  return "RTP/AVP;unicast;client_port=" + ToString(route.sockets.ports);
}

void StreamsockTransport::AcceptRoute(TransportMediaSubsession& subsession,
                                      const TransportField& answer) {
  const std::shared_ptr<UdpRoute> route = FindRoute(subsession);
  // Some cameras interleave whatever was asked.
  if (!route || (answer.interleaved && !answer.server_port)) {
    std::erase(udp_routes_, route);
    BaseTransport::AcceptRoute(subsession, answer);
  } else {
    route->server_ports = answer.server_port;
  }
}

bool StreamsockTransport::RegisterSubsession(
    const std::shared_ptr<TransportMediaSubsession>& subsession) {
  const std::shared_ptr<UdpRoute> route = FindRoute(*subsession);
  if (!route) return BaseTransport::RegisterSubsession(subsession);

  const auto watch = [&](std::optional<SocketWatch>& slot, PacketKind kind) {
    slot.emplace(scheduler(),
                 [this, weak = std::weak_ptr(route), kind] { ReceiveDatagrams(weak, kind); })
        .Watch(route->sockets.Of(kind));
  };
  watch(route->rtp_watch, PacketKind::kRtp);
  watch(route->rtcp_watch, PacketKind::kRtcp);
  return true;
}

// A frame handler may end the route, and drop this transport and the subsession.
void StreamsockTransport::ReceiveDatagrams(const std::weak_ptr<UdpRoute>& route, PacketKind kind) {
  const std::shared_ptr<BaseTransport> keep_alive = shared_from_this();
  const int socket = route.lock()->sockets.Of(kind);
  const std::shared_ptr<TransportMediaSubsession> subsession = route.lock()->subsession.lock();
  const MonotonicTime arrival = MonotonicNow();

  for (size_t total = 0; total < kMaxDatagramsPerStep; total += DatagramBatch::kCapacity) {
    if (subsession && kind == PacketKind::kRtp && subsession->held_back()) return;
    const size_t count = batch_->Receive(socket);
    for (size_t i = 0; i < count && subsession; ++i) {
      if (batch_->sender(i).sin_addr.s_addr != camera_address().sin_addr.s_addr) continue;
      subsession->Receive(kind, batch_->bytes(i), arrival);
      if (route.expired()) return;
    }
    if (count < DatagramBatch::kCapacity || MonotonicNow() - arrival >= kMaxTimePerSocket) return;
  }
}

bool StreamsockTransport::SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                                     ByteView packet) {
  const std::shared_ptr<UdpRoute> route = FindRoute(subsession);
  if (!route) return BaseTransport::SendPacket(subsession, kind, packet);
  const std::optional<RtpRtcpPair> ports = route->server_ports;
  if (!ports) return false;

  AddrInfo to = camera_address();
  to.sin_port = htons(ports->Of(kind));
  return ::sendto(route->sockets.Of(kind), packet.data(), packet.size(), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
}

}  // namespace tolvik::transport
