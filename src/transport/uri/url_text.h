// The generic syntax of URLs (RFC 3986), as far as cameras use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik::transport {

struct UrlParts {
  std::string_view scheme;
  std::string_view authority;
  std::string_view path;  // without its leading "/"
};

// Empty unless the text starts with a scheme and "://".
std::optional<UrlParts> SplitUrl(std::string_view text);

// Decimal digits only, up to 65535.
std::optional<uint16_t> ParsePort(std::string_view text);

// RFC 3986 section 2.3: letters, digits, "-", ".", "_" and "~", which never need an escape.
bool IsUnreserved(char c);

// A "%" that starts no escape stays as it is.
std::string PercentDecode(std::string_view text);
std::string PercentEncodeExcept(std::string_view text, bool (*stays)(char));
// Escapes blanks and control characters, which would break a request line, and nothing else.
std::string EscapeForRequestLine(std::string_view url);

}  // namespace tolvik::transport
