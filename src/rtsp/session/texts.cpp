/*
 * Finds a value in the lines of a session description and writes a time as UTC text.
 */
#include "rtsp/session/texts.h"

#include <algorithm>
#include <ctime>

#include "util/text.h"

namespace tolvik {

std::string FindSdpLineValue(std::string_view lines, std::string_view key) {
  while (!lines.empty()) {
    std::string_view line = TakeUntilAnyOf(lines, "\r\n");
    // The count must come first, as TakeUntil shortens the line to what follows the colon.
    // "a=range:npt=0-" yields "npt=0-" for the key "a=range".
    if (std::count(line.begin(), line.end(), ':') == 1 && TakeUntil(line, ':') == key) {
      return std::string(line);
    }
  }
  return "";
}

std::string FormatUtcClock(WallTime time) {
  // floor rounds down for times before 1970 too, where a plain cast would round up.
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
  std::tm calendar{};
  gmtime_r(&seconds, &calendar);
  char text[32];
  return {text, std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &calendar)};
}

}  // namespace tolvik
