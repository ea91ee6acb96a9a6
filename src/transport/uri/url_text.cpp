#include "transport/uri/url_text.h"

#include <charconv>

#include "util/text.h"

namespace tolvik::transport {
namespace {

template <typename Number>
std::optional<Number> ParseWhole(std::string_view text, int base) {
  Number value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<UrlParts> SplitUrl(std::string_view text) {
  constexpr std::string_view kSeparator = "://";
  const size_t scheme_end = text.find_first_of(":/?#=");
  if (scheme_end == 0 || scheme_end == std::string_view::npos ||
      !text.substr(scheme_end).starts_with(kSeparator)) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(scheme_end + kSeparator.size());
  const std::string_view authority = TakeUntil(rest, '/');
  return UrlParts{text.substr(0, scheme_end), authority, rest};
}

std::optional<uint16_t> ParsePort(std::string_view text) { return ParseWhole<uint16_t>(text, 10); }

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  while (!text.empty()) {
    const std::optional<uint8_t> escaped = text.front() == '%' && text.size() >= 3
                                               ? ParseWhole<uint8_t>(text.substr(1, 2), 16)
                                               : std::nullopt;
    decoded += escaped ? static_cast<char>(*escaped) : text.front();
    text.remove_prefix(escaped ? 3 : 1);
  }
  return decoded;
}

bool IsUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string PercentEncodeExcept(std::string_view text, bool (*stays)(char)) {
  std::string encoded;
  for (const char c : text) {
    if (stays(c)) {
      encoded += c;
    } else {
      encoded += '%' + ToUpper(ToHex({&c, 1}));
    }
  }
  return encoded;
}

std::string EscapeForRequestLine(std::string_view url) {
  return PercentEncodeExcept(url, [](char c) { return c != ' ' && !IsControl(c); });
}

}  // namespace tolvik::transport
