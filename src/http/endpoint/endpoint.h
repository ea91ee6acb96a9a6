// Where an HTTP server is: scheme, host and port.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "http/endpoint/endpoint_options.h"

namespace tolvik {

struct HttpEndpoint {
  enum class Scheme : uint32_t { kHttp = 1, kHttps = 2 };  // any but kHttp is secure
  enum class Kind : uint32_t { kGivenPort = 0, kDefaultPort = 2 };

  HttpEndpoint(std::string host_name, bool is_secure, uint16_t port_number);
  HttpEndpoint(bool is_secure, std::string host_name, uint16_t port_number);
  HttpEndpoint(std::string host_name, Scheme scheme, Kind port_kind, uint16_t port_number);

  // The base URL, with its closing slash.
  std::string ToString() const;

  // This and swapBasic leave the kind out.
  bool operator==(const HttpEndpoint& other) const;
  void swapBasic(HttpEndpoint& other) noexcept;
  void swap(HttpEndpoint& other) noexcept;

  bool secure;
  Kind kind = Kind::kGivenPort;
  std::string host;
  uint16_t port;  // 0 when not given
};

std::ostream& operator<<(std::ostream& out, const HttpEndpoint& endpoint);

struct HttpEndpointWithOptions : HttpEndpoint {
  static constexpr uint32_t kSecureDiffers = 0x1;
  static constexpr uint32_t kHostDiffers = 0x10;
  static constexpr uint32_t kPortDiffers = 0x100;
  static constexpr uint32_t kOptionsDiffer = 0x1000;
  static constexpr std::string_view kDefaultSchema[] = {"transport:udp,tcp"};

  HttpEndpointWithOptions(bool is_secure, std::string host_name, uint16_t port_number,
                          std::span<const std::string_view> schema = kDefaultSchema);

  uint32_t Differences(const HttpEndpointWithOptions& other) const;
  bool operator==(const HttpEndpointWithOptions& other) const { return Differences(other) == 0; }
  // The kinds stay.
  void swap(HttpEndpointWithOptions& other) noexcept;

  HttpEndpointOptions::ParseResult SetOptionsText(std::string_view text) {
    return options.Parse(text);
  }
  std::string GetOptionsText() const { return options.ToString(); }

  HttpEndpointOptions options;
};

}  // namespace tolvik
