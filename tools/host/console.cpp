#include "tools/host/console.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "util/clock.h"
#include "util/text.h"

namespace tolvik::testbench {

void PrintLine(std::string_view subject, std::string_view text) {
  // Much of the text comes from cameras, which are not to steer the terminal.
  std::string plain(Trim(text));
  std::replace_if(
      plain.begin(), plain.end(), [](unsigned char c) { return c < ' ' || c == 0x7F; }, ' ');

  const TimeStamp now = TimeStamp::Now();
  const auto seconds = static_cast<std::time_t>(now.seconds);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  std::printf("%02d:%02d:%02d.%03d  %-10s %s\n", local.tm_hour, local.tm_min, local.tm_sec,
              now.milliseconds, std::string(subject).c_str(), plain.c_str());
  std::fflush(stdout);
}

}  // namespace tolvik::testbench
