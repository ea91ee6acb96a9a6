#include "transport/uri/transport_type.h"

#include <utility>

namespace tolvik::transport {
namespace {

// The first name of a type is the one that is printed.
constexpr std::pair<const char*, TransportType> kSchemes[] = {
    {"rtsp", TransportType::kRtsp},        {"rtspu", TransportType::kUdp},
    {"udp", TransportType::kUdp},          {"rtspt", TransportType::kTcp},
    {"tcp", TransportType::kTcp},          {"http", TransportType::kHttp},
    {"rtsph", TransportType::kHttpTunnel}, {"rtsphs", TransportType::kHttpsTunnel},
};

}  // namespace

TransportType TransportTypeFromName(std::string_view name) {
  for (const auto& [scheme, type] : kSchemes) {
    if (name == scheme) return type;
  }
  return TransportType::kNone;
}

const char* TransportTypeNameOf(TransportType type) {
  for (const auto& [scheme, known_type] : kSchemes) {
    if (known_type == type) return scheme;
  }
  return "";
}

void TransportTypeToScheme(TransportType type, std::string& scheme) {
  const std::string_view name = TransportTypeNameOf(type);
  if (!name.empty()) scheme = name;
}

}  // namespace tolvik::transport
