#include "transport/uri/stream_uri.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "transport/uri/stream_options.h"
#include "transport/uri/url_text.h"
#include "util/numbers.h"

namespace tolvik::transport {
namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

struct Authority {
  std::optional<std::string_view> user_info;
  std::string_view host;
  std::string_view port;
};

Authority SplitAuthority(std::string_view text) {
  Authority authority;
  // The last "@", since passwords are often written without escapes.
  if (const size_t at = text.rfind('@'); at != kNone) {
    authority.user_info = text.substr(0, at);
    text.remove_prefix(at + 1);
  }
  const size_t colon = text.find(':', text.starts_with('[') ? text.find(']') : 0);
  authority.host = text.substr(0, colon);
  if (colon != kNone) authority.port = text.substr(colon + 1);
  return authority;
}

bool IsHost(std::string_view host) {
  return !host.empty() && !HasControl(host) && host.find_first_of(" ?#\\") == kNone;
}

std::string_view WithoutFragment(std::string_view path) { return path.substr(0, path.find('#')); }

std::string UnusualPort(const std::string& port) {
  return port == "0" || port == "554" || port == "80" ? "" : ":" + port;
}

uint16_t SchemePort(const QsContentStreamUri& uri) {
  return uri.IsSecureTunnel() ? kHttpsPort : kHttpPort;
}

std::string PrintPort(const QsContentStreamUri& uri) {
  const bool has_port = uri.IsTunnelled() ? uri.tunnel_port != 0 : uri.port != "0";
  if (!has_port) return uri.embed_port ? ":554" : "";
  if (!uri.IsTunnelled()) return UnusualPort(uri.port);
  const bool shown = uri.embed_port || uri.tunnel_port != SchemePort(uri);
  return shown ? ":" + std::to_string(uri.tunnel_port) : "";
}

std::string PrintPath(const std::string& path) { return path.empty() ? "" : "/" + path; }

// RFC 3986 section 3.2.1: unreserved characters and sub-delimiters stand as they are, and so does
// a ":" in the password. Everything else is escaped, so that no "/", "?", "#", "@" or blank can end
// the user-info early and leave the password where the log does not look for it.
bool StaysInUser(char c) {
  return IsUnreserved(c) || std::string_view("!$&'()*+,;=").find(c) != kNone;
}
bool StaysInPassword(char c) { return c == ':' || StaysInUser(c); }

std::string PrintLogin(const QsContentStreamUri& uri) {
  if (!uri.embed_credentials) return "";
  return PercentEncodeExcept(uri.user, StaysInUser) + ":" +
         PercentEncodeExcept(uri.password, StaysInPassword) + "@";
}

}  // namespace

int ContentStreamUri::ParseStreamAddress(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return kEmptyAddress;

  const std::optional<UrlParts> url = SplitUrl(text);
  if (!url) {
    path = WithoutFragment(text.substr(text.starts_with('/') ? 1 : 0));
    return kParsed;
  }

  const Authority authority = SplitAuthority(url->authority);
  if (!IsHost(authority.host)) return kBadHost;
  if (!authority.port.empty() && !ParsePort(authority.port)) return kBadPort;

  scheme = url->scheme;
  host = authority.host;
  port = authority.port.empty() ? "0" : authority.port;
  path = WithoutFragment(url->path);
  transport_type = ParseTransportType(scheme);
  transport_explicit = false;
  if (authority.user_info) {
    std::string_view rest = *authority.user_info;
    user = PercentDecode(TakeUntil(rest, ':'));
    password = PercentDecode(rest);
  }
  return kParsed;
}

void ContentStreamUri::Clear() {
  for (std::string* part : {&scheme, &host, &user, &password, &port, &path}) part->clear();
  transport_type = TransportType::kNone;
  transport_explicit = false;
}

const char* QsContentStreamUri::TransportTypeName(TransportType type) const {
  return TransportTypeNameOf(type);
}

TransportType QsContentStreamUri::ParseTransportType(std::string_view name) const {
  return TransportTypeFromName(name);
}

std::string QsContentStreamUri::ToString() const {
  return scheme + "://" + PrintLogin(*this) + host + PrintPort(*this) + PrintPath(path);
}

bool QsContentStreamUri::IsTunnelled() const {
  return transport_type == TransportType::kHttpTunnel || IsSecureTunnel();
}

bool QsContentStreamUri::IsInterleaved() const {
  return transport_type == TransportType::kTcp || IsTunnelled();
}

void QsContentStreamUri::Clear() {
  ContentStreamUri::Clear();
  tunnel_port = 0;
  embed_port = false;
}

uint16_t QsContentStreamUri::GetTunnelPort(uint16_t default_port) const {
  if (tunnel_port != 0) return tunnel_port;
  return default_port != 0 ? default_port : SchemePort(*this);
}

int ContentStreamFragmentUri::Parse(std::string_view text) {
  const size_t hash = text.find('#');
  if (hash == kNone) {
    options.clear();
    return ParseStreamAddress(text);
  }
  const int result = ParseStreamAddress(text.substr(0, hash));
  return result != kParsed ? result : ParseOptions(text.substr(hash + 1));
}

int ContentStreamFragmentUri::ParseOptions(std::string_view text) {
  options.clear();
  while (!text.empty()) {
    std::string_view value = TakeUntilAnyOf(text, "&#");
    if (std::count(value.begin(), value.end(), '=') != 1) continue;
    const std::string_view key = TakeUntil(value, '=');
    SetOption(key, value);

    if (EqualsIgnoringCase(key, stream_option::kTransport)) {
      transport_type = TransportTypeFromName(ToLower(value));
      transport_explicit = true;
    } else if (EqualsIgnoringCase(key, "tunnelport")) {
      tunnel_port = static_cast<uint16_t>(ParseDecimal(value).value_or(0));
    }
  }
  return kParsed;
}

void ContentStreamFragmentUri::SetOption(std::string_view key, std::string_view value) {
  options[std::string(key)] = value;
}

bool ContentStreamFragmentUri::GetOptionAt(size_t index, std::string& key,
                                           std::string& value) const {
  if (index >= options.size()) return false;
  const auto option = std::next(options.begin(), static_cast<ptrdiff_t>(index));
  key = option->first;
  value = option->second;
  return true;
}

std::string ContentStreamFragmentUri::ToStringWithOptions() const {
  std::string text =
      scheme + "://" + host + (IsTunnelled() ? "" : UnusualPort(port)) + PrintPath(path);
  const char* separator = "#";
  for (const auto& [key, value] : options) {
    text.append(separator).append(key).append("=").append(value);
    separator = "&#";
  }
  return text;
}

}  // namespace tolvik::transport
