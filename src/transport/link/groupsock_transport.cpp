#include "transport/link/groupsock_transport.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "transport/link/socket_tools.h"
#include "transport/session/media_subsession.h"

namespace tolvik::transport {
namespace {

// A key frame comes as one burst and waits here while the loop sleeps. The system grants no more
// than net.core.rmem_max.
constexpr int kKeyFrameRoom = 4 * 1024 * 1024;
// So that one camera cannot starve the others.
constexpr size_t kMaxDatagramsPerStep = 4096;

}  // namespace

struct GroupsockTransport::UdpRoute {
  std::weak_ptr<TransportMediaSubsession> subsession;
  UdpSocketPair sockets;
  std::optional<RtpRtcpPair> server_ports;
  std::optional<SocketWatch> rtp_watch;
  std::optional<SocketWatch> rtcp_watch;
};

GroupsockTransport::GroupsockTransport(FdSetTaskScheduler& scheduler,
                                       const ContentStreamFragmentUri& uri,
                                       Authenticator authenticator,
                                       std::shared_ptr<Options> options, ErrorCallback on_error)
    : StreamsockTransport(scheduler, uri, std::move(authenticator), std::move(options),
                          std::move(on_error)),
      batch_(std::make_unique<DatagramBatch>()) {}

GroupsockTransport::~GroupsockTransport() = default;

void GroupsockTransport::ResetTransport() {
  StreamsockTransport::ResetTransport();
  udp_routes_.clear();
}

std::shared_ptr<GroupsockTransport::UdpRoute> GroupsockTransport::FindRoute(
    const TransportMediaSubsession& subsession) const {
  for (const std::shared_ptr<UdpRoute>& route : udp_routes_) {
    if (route->subsession.lock().get() == &subsession) return route;
  }
  return nullptr;
}

std::string GroupsockTransport::OfferRoute(TransportMediaSubsession& subsession) {
  std::erase(udp_routes_, FindRoute(subsession));
  std::optional<UdpSocketPair> sockets = OpenUdpSocketPair();
  if (!sockets) {
    FailLater(errno, "Cannot open UDP ports for");
    return "";
  }
  RaiseReceiveBuffer(sockets->rtp.get(), std::max(ReceiveBufferFloor(), kKeyFrameRoom));

  UdpRoute& route = *udp_routes_.emplace_back(std::make_shared<UdpRoute>());
  route.subsession = subsession.weak_from_this();
  route.sockets = std::move(*sockets);
  return "RTP/AVP;unicast;client_port=" + ToString(route.sockets.ports);
}

void GroupsockTransport::AcceptRoute(TransportMediaSubsession& subsession,
                                     const TransportField& answer) {
  const std::shared_ptr<UdpRoute> route = FindRoute(subsession);
  if (answer.interleaved && !answer.server_port) {  // the camera interleaves, whatever was asked
    std::erase(udp_routes_, route);
    StreamsockTransport::AcceptRoute(subsession, answer);
  } else if (route) {
    route->server_ports = answer.server_port;
  }
}

bool GroupsockTransport::RegisterSubsession(
    const std::shared_ptr<TransportMediaSubsession>& subsession) {
  const std::shared_ptr<UdpRoute> route = FindRoute(*subsession);
  if (!route) return StreamsockTransport::RegisterSubsession(subsession);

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
void GroupsockTransport::ReceiveDatagrams(const std::weak_ptr<UdpRoute>& route, PacketKind kind) {
  const std::shared_ptr<BaseTransport> keep_alive = shared_from_this();
  const int socket = route.lock()->sockets.Of(kind);
  const std::shared_ptr<TransportMediaSubsession> subsession = route.lock()->subsession.lock();
  const MonotonicTime arrival = MonotonicNow();

  for (size_t total = 0; total < kMaxDatagramsPerStep; total += DatagramBatch::kCapacity) {
    const size_t count = batch_->Receive(socket);
    for (size_t i = 0; i < count && subsession; ++i) {
      if (batch_->sender(i).sin_addr.s_addr != camera_address().sin_addr.s_addr) continue;
      subsession->Receive(kind, batch_->bytes(i), arrival);
      if (route.expired()) return;
    }
    if (count < DatagramBatch::kCapacity || MonotonicNow() - arrival >= kMaxTimePerSocket) return;
  }
}

bool GroupsockTransport::SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                                    ByteView packet) {
  const std::shared_ptr<UdpRoute> route = FindRoute(subsession);
  if (!route) return StreamsockTransport::SendPacket(subsession, kind, packet);
  const std::optional<RtpRtcpPair> ports = route->server_ports;
  if (!ports) return false;

  AddrInfo to = camera_address();
  to.sin_port = htons(ports->Of(kind));
  return ::sendto(route->sockets.Of(kind), packet.data(), packet.size(), MSG_NOSIGNAL,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0;
}

}  // namespace tolvik::transport
