// The system calls behind the socket transports. Sockets are IPv4, non-blocking and close on exec.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "transport/rtsp/fields.h"
#include "util/bytes.h"
#include "util/unique_fd.h"

namespace tolvik::transport {

using AddrInfo = sockaddr_in;

// After this long the rest of what a socket holds waits for the next step. A limit in bytes does
// not protect the other cameras by itself: tiny messages cost a hundred times as much as video.
inline constexpr std::chrono::milliseconds kMaxTimePerSocket{10};

// Leaves a buffer that is large enough alone: setting its size ends the kernel's own tuning.
void RaiseReceiveBuffer(int socket, int least_size);

// Whether a call that failed with this errno only has nothing to do right now.
bool IsTransient(int error);

// A TCP socket that becomes writable when the attempt has ended. None, with errno set, when that
// fails at once.
UniqueFd StartConnecting(const AddrInfo& peer, int least_receive_buffer);

struct UdpSocketPair {
  UniqueFd rtp;
  UniqueFd rtcp;
  RtpRtcpPair ports;  // an even one and the next (RFC 3550 section 11)

  int Of(PacketKind kind) const { return (kind == PacketKind::kRtp ? rtp : rtcp).get(); }
};
// Empty, with errno set, when no such pair is to be had.
std::optional<UdpSocketPair> OpenUdpSocketPair();

// Receives several datagrams with one call.
class DatagramBatch {
 public:
  static constexpr size_t kCapacity = 8;

  // How many there were. Fewer than kCapacity: the socket is drained.
  size_t Receive(int socket);

  ByteView bytes(size_t index) const { return {Slot(index), headers_[index].msg_len}; }
  const AddrInfo& sender(size_t index) const { return senders_[index]; }

 private:
  // Room for the largest datagram. Only the pages that are written to take up memory.
  static constexpr size_t kSlotSize = 64 * 1024;

  uint8_t* Slot(size_t index) const { return storage_.get() + index * kSlotSize; }

  const std::unique_ptr<uint8_t[]> storage_ =
      std::make_unique_for_overwrite<uint8_t[]>(kCapacity * kSlotSize);
  std::array<mmsghdr, kCapacity> headers_{};
  std::array<iovec, kCapacity> slots_{};
  std::array<AddrInfo, kCapacity> senders_{};
};

}  // namespace tolvik::transport
