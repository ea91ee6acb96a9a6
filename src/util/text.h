// Small operations on protocol text. All are ASCII only: the host's locale plays no role.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tolvik {

using KeyValueMap = std::map<std::string, std::string, std::less<>>;

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Without white space at either end.
std::string_view Trim(std::string_view text);

// Removes the text up to the first `separator` from `rest`, and the separator with it, and returns
// it. Without a separator that is all of `rest`.
std::string_view TakeUntil(std::string_view& rest, char separator);
// The same, up to the first of any of the `separators`.
std::string_view TakeUntilAnyOf(std::string_view& rest, std::string_view separators);

constexpr bool IsControl(char c) { return static_cast<unsigned char>(c) < ' ' || c == '\x7F'; }
bool HasControl(std::string_view text);

// For the log: a camera may echo URLs, and with them the user and the password before a host.
// Only that part of each URL is cut.
std::string WithoutLogin(std::string_view text);
// For the log too: the address that the host gives for a camera names a host, in front of which a
// user may have typed "user:password@", or even a URL with one. This is the rest of `address`, and
// it allocates nothing, so that errno holds across it. A user alone names no password and stays.
const char* AddressWithoutLogin(const std::string& address);
// For the log as well: a camera's text with a blank in place of each control but those `kept`. A
// NUL would end the line early, and a control that was deleted would no longer end a URL there.
std::string BlankControls(std::string_view text, std::string_view kept = {});

// Two digits for each byte, in small letters.
std::string ToHex(std::string_view bytes);

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace tolvik
