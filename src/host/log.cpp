#include "host/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "host/host_link.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr size_t kLongestLine = 511;

[[gnu::format(printf, 1, 0)]] std::string Format(const char* format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length <= 0) return {};
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  text.resize(std::strlen(text.c_str()));  // a "%c" of 0 ends the line, as it always did
  return text;
}

}  // namespace

// Every line passes here, whoever wrote it and whatever it quotes: a camera's error page, an RTSP
// answer, a URL from the host. The login is cut before the line is cut to its length, so that no
// part of a password is left at the end. Host threads log too, and no exception may reach them:
// without memory for the line, there is no line.
void Log(LogLevel level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text;
  bool formatted = false;
  try {
    text = WithoutLogin(Format(format, arguments));
    formatted = true;
  } catch (const std::bad_alloc&) {
  }
  va_end(arguments);
  if (!formatted) return;
  text.resize(std::min(text.size(), kLongestLine));

  HostEventRecord record =
      MakeHostEvent(EventClass::kLogLine, kLogLineCode, text.c_str(), text.size() + 1);
  record.log = {.level = level};
  SendHostEvent(record);
}

}  // namespace tolvik
