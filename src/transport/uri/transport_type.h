// The schemes of stream URIs and the transports that they select.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik::transport {

// The host is told these numbers.
enum class TransportType : uint32_t {
  kNone = 0,
  kRtsp = 1,         // "rtsp"
  kUdp = 2,          // "rtspu", "udp"
  kTcp = 3,          // "rtspt", "tcp"
  kHttp = 4,         // "http", for which there is no transport
  kHttpTunnel = 6,   // "rtsph"
  kHttpsTunnel = 7,  // "rtsphs"
};

// Case counts.
TransportType TransportTypeFromName(std::string_view name);
// Empty for a type without a name.
const char* TransportTypeNameOf(TransportType type);
// Leaves `scheme` alone for a type without a name.
void TransportTypeToScheme(TransportType type, std::string& scheme);

}  // namespace tolvik::transport
