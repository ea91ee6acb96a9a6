#include "host/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/host_link.h"

namespace tolvik {

void Log(LogLevel level, const char* format, ...) {
  char text[512] = "";
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);

  HostEventRecord record =
      MakeHostEvent(EventClass::kLogLine, kLogLineCode, text, std::strlen(text) + 1);
  record.log = {.level = level};
  SendHostEvent(record);
}

}  // namespace tolvik
