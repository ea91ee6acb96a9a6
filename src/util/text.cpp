#include "util/text.h"

#include <algorithm>

namespace tolvik {
namespace {

constexpr size_t kNone = std::string_view::npos;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Transform(std::string_view text, char (*change)(char)) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), change);
  return result;
}

}  // namespace

// RFC 3986 section 3.2: the authority of each URL ends at its path, query or fragment, and the
// user-info within it at the last "@", since a password may hold an "@" that was not escaped. A
// blank, a control and each of the characters below are in no URL (RFC 3986 section 2, appendix
// A): they end the authority too, as they end the URL, so that an "@" after them stays.
std::string WithoutLogin(std::string_view text) {
  constexpr std::string_view kAfterScheme = "://";
  const auto ends_authority = [](char c) {
    return IsControl(c) || std::string_view("/?# \"<>\\^`{|}").find(c) != kNone;
  };
  std::string logged;
  for (size_t found = text.find(kAfterScheme); found != kNone; found = text.find(kAfterScheme)) {
    logged.append(text.substr(0, found + kAfterScheme.size()));
    text.remove_prefix(found + kAfterScheme.size());
    const std::string_view authority =
        text.substr(0, std::find_if(text.begin(), text.end(), ends_authority) - text.begin());
    if (const size_t login_end = authority.rfind('@'); login_end != kNone) {
      text.remove_prefix(login_end + 1);
    }
  }
  return logged.append(text);
}

// No host name holds an "@" (RFC 1123 section 2.1), so whatever stands before the last one is a
// login, whose password may hold an "@" or a "/", and which may follow a scheme or precede one. The
// colon of a scheme names no password.
const char* AddressWithoutLogin(const std::string& address) {
  const size_t login_end = address.rfind('@');
  if (login_end == kNone) return address.c_str();
  size_t colon = address.find(':');
  while (colon < login_end && address.compare(colon, 3, "://") == 0) {
    colon = address.find(':', colon + 1);
  }
  return colon < login_end ? address.c_str() + login_end + 1 : address.c_str();
}

std::string BlankControls(std::string_view text, std::string_view kept) {
  std::string blanked(text);
  for (char& c : blanked) {
    if (IsControl(c) && kept.find(c) == kNone) c = ' ';
  }
  return blanked;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
  text.remove_prefix(std::min(text.find_first_not_of(kWhiteSpace), text.size()));
  return text.substr(0, text.find_last_not_of(kWhiteSpace) + 1);
}

std::string_view TakeUntil(std::string_view& rest, char separator) {
  return TakeUntilAnyOf(rest, {&separator, 1});
}

std::string_view TakeUntilAnyOf(std::string_view& rest, std::string_view separators) {
  const std::string_view taken = rest.substr(0, rest.find_first_of(separators));
  rest.remove_prefix(std::min(taken.size() + 1, rest.size()));
  return taken;
}

bool HasControl(std::string_view text) { return std::any_of(text.begin(), text.end(), IsControl); }

std::string ToHex(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : bytes) hex += {kDigits[byte >> 4], kDigits[byte & 0xF]};
  return hex;
}

std::string ToLower(std::string_view text) { return Transform(text, Lower); }
std::string ToUpper(std::string_view text) { return Transform(text, Upper); }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace tolvik
