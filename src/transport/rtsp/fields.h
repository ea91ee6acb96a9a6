// The values of the RTSP header fields that a client acts on (RFC 2326 section 12). What cannot be
// understood in them is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::transport {

struct SessionField {
  std::string id;
  unsigned timeout_seconds = 0;  // 0: none given
};
SessionField ParseSessionField(std::string_view value);

// Two interleave channels, or two UDP ports.
struct RtpRtcpPair {
  uint16_t rtp = 0;
  uint16_t rtcp = 0;

  bool operator==(const RtpRtcpPair&) const = default;
};

struct TransportField {
  std::optional<RtpRtcpPair> interleaved;
  std::optional<RtpRtcpPair> server_port;
};
TransportField ParseTransportField(std::string_view value);

struct RtpInfo {
  std::string_view url;
  std::optional<uint32_t> rtptime;
};
std::vector<RtpInfo> ParseRtpInfoField(std::string_view value);

}  // namespace tolvik::transport
