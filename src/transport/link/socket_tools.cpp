#include "transport/link/socket_tools.h"

#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace tolvik::transport {
namespace {

constexpr int kPortPairAttempts = 64;

// Port 0 lets the system choose; `port` is then the one that it chose.
UniqueFd BindUdp(uint16_t& port) {
  UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  AddrInfo local{.sin_family = AF_INET, .sin_port = htons(port)};
  auto* const address = reinterpret_cast<sockaddr*>(&local);
  socklen_t size = sizeof local;
  if (!socket || ::bind(socket.get(), address, size) != 0 ||
      ::getsockname(socket.get(), address, &size) != 0) {
    return {};
  }
  port = ntohs(local.sin_port);
  return socket;
}

}  // namespace

void RaiseReceiveBuffer(int socket, int least_size) {
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 && size < least_size) {
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &least_size, sizeof least_size);
  }
}

bool IsTransient(int error) { return error == EAGAIN || error == EINTR; }

UniqueFd StartConnecting(const AddrInfo& peer, int least_receive_buffer) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return {};
  // A TEARDOWN that Nagle's algorithm held back would be lost with the socket.
  const int on = 1;
  ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  RaiseReceiveBuffer(socket.get(), least_receive_buffer);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
      errno != EINPROGRESS) {
    return {};
  }
  return socket;
}

std::optional<UdpSocketPair> OpenUdpSocketPair() {
  for (int attempt = 0; attempt < kPortPairAttempts; ++attempt) {
    UdpSocketPair pair;
    pair.rtp = BindUdp(pair.ports.rtp);
    if (!pair.rtp) break;
    pair.ports.rtcp = pair.ports.rtp ^ 1;
    pair.rtcp = BindUdp(pair.ports.rtcp);
    if (!pair.rtcp) continue;

    if (pair.ports.rtp > pair.ports.rtcp) {
      std::swap(pair.rtp, pair.rtcp);
      std::swap(pair.ports.rtp, pair.ports.rtcp);
    }
    return pair;
  }
  return std::nullopt;
}

size_t DatagramBatch::Receive(int socket) {
  for (size_t i = 0; i < kCapacity; ++i) {
    slots_[i] = {Slot(i), kSlotSize};
    headers_[i].msg_hdr = {.msg_name = &senders_[i],
                           .msg_namelen = sizeof(AddrInfo),
                           .msg_iov = &slots_[i],
                           .msg_iovlen = 1};
  }
  return std::max(0, ::recvmmsg(socket, headers_.data(), kCapacity, 0, nullptr));
}

}  // namespace tolvik::transport
