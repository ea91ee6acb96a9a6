// The values of the RTSP header fields that a client acts on (RFC 2326 section 12). What cannot be
// understood in them is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik::transport {

struct SessionField {
  std::string id;
  unsigned timeout_seconds = 0;  // 0: none given
};
SessionField ParseSessionField(std::string_view value);

enum class PacketKind { kRtp, kRtcp };

// Two interleave channels, or two UDP ports.
struct RtpRtcpPair {
  uint16_t rtp = 0;
  uint16_t rtcp = 0;

  uint16_t Of(PacketKind kind) const { return kind == PacketKind::kRtp ? rtp : rtcp; }
  bool operator==(const RtpRtcpPair&) const = default;
};
// As in a Transport field: "4-5".
std::string ToString(RtpRtcpPair pair);

struct TransportField {
  std::optional<RtpRtcpPair> interleaved;
  std::optional<RtpRtcpPair> server_port;
};
TransportField ParseTransportField(std::string_view value);

}  // namespace tolvik::transport
