#include "http/endpoint/endpoint.h"

#include <ostream>
#include <utility>

namespace tolvik {

HttpEndpoint::HttpEndpoint(std::string host_name, bool is_secure, uint16_t port_number)
    : secure(is_secure), host(std::move(host_name)), port(port_number) {}

HttpEndpoint::HttpEndpoint(bool is_secure, std::string host_name, uint16_t port_number)
    : HttpEndpoint(std::move(host_name), is_secure, port_number) {}

HttpEndpoint::HttpEndpoint(std::string host_name, Scheme scheme, Kind port_kind,
                           uint16_t port_number)
    : HttpEndpoint(std::move(host_name), scheme != Scheme::kHttp, port_number) {
  kind = port_kind;
  if (kind == Kind::kDefaultPort) port = secure ? 443 : 80;
}

std::string HttpEndpoint::ToString() const {
  std::string text = (secure ? "https://" : "http://") + host;
  if (kind != Kind::kDefaultPort && port != 0) text.append(":").append(std::to_string(port));
  return text + '/';
}

std::ostream& operator<<(std::ostream& out, const HttpEndpoint& endpoint) {
  return out << endpoint.ToString();
}

bool HttpEndpoint::operator==(const HttpEndpoint& other) const {
  return secure == other.secure && port == other.port && host == other.host;
}

void HttpEndpoint::swapBasic(HttpEndpoint& other) noexcept {
  std::swap(secure, other.secure);
  std::swap(host, other.host);
  std::swap(port, other.port);
}

void HttpEndpoint::swap(HttpEndpoint& other) noexcept {
  swapBasic(other);
  std::swap(kind, other.kind);
}

HttpEndpointWithOptions::HttpEndpointWithOptions(bool is_secure, std::string host_name,
                                                 uint16_t port_number,
                                                 std::span<const std::string_view> schema)
    : HttpEndpoint(is_secure, std::move(host_name), port_number), options(schema) {}

uint32_t HttpEndpointWithOptions::Differences(const HttpEndpointWithOptions& other) const {
  return (secure != other.secure ? kSecureDiffers : 0) | (host != other.host ? kHostDiffers : 0) |
         (port != other.port ? kPortDiffers : 0) |
         (GetOptionsText() != other.GetOptionsText() ? kOptionsDiffer : 0);
}

void HttpEndpointWithOptions::swap(HttpEndpointWithOptions& other) noexcept {
  swapBasic(other);
  std::swap(options, other.options);
}

}  // namespace tolvik
