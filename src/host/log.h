// Lines for the host's log.
#pragma once

#include "tolvik/plugin.h"

namespace tolvik {

// As printf. The host gets at most 511 characters, and no user or password of a URL.
[[gnu::format(printf, 2, 3)]] void Log(LogLevel level, const char* format, ...);

}  // namespace tolvik
