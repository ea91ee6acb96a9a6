#include "rtsp/session/texts.h"

#include <algorithm>
#include <ctime>

#include "util/text.h"

namespace tolvik {

// RFC 3986 section 3.2: the authority of each URL ends at its path, query or fragment, and the
// user-info within it at the last "@", since a password may hold an "@" that was not escaped. A
// blank is in no URL: it ends the authority too, as it ends the URL.
std::string WithoutLogin(std::string_view text) {
  constexpr std::string_view kAfterScheme = "://";
  constexpr size_t kNone = std::string_view::npos;
  std::string logged;
  for (size_t found = text.find(kAfterScheme); found != kNone; found = text.find(kAfterScheme)) {
    logged.append(text.substr(0, found + kAfterScheme.size()));
    text.remove_prefix(found + kAfterScheme.size());
    const std::string_view authority = text.substr(0, text.find_first_of("/?# \t\r\n"));
    if (const size_t login_end = authority.rfind('@'); login_end != kNone) {
      text.remove_prefix(login_end + 1);
    }
  }
  return logged.append(text);
}

std::string FindSdpLineValue(std::string_view lines, std::string_view key) {
  while (!lines.empty()) {
    std::string_view line = TakeUntilAnyOf(lines, "\r\n");
    if (std::count(line.begin(), line.end(), ':') == 1 && TakeUntil(line, ':') == key) {
      return std::string(line);
    }
  }
  return "";
}

std::string FormatUtcClock(WallTime time) {
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  std::tm calendar{};
  gmtime_r(&seconds, &calendar);
  char text[32];
  return {text, std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &calendar)};
}

}  // namespace tolvik
