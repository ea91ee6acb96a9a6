// Small operations on the texts that a session reads and logs.
#pragma once

#include <string>
#include <string_view>

#include "util/clock.h"

namespace tolvik {

// What follows the colon on the first line that has exactly one, and `key` before it.
std::string FindSdpLineValue(std::string_view lines, std::string_view key);

// An absolute time for a Range header (RFC 2326 section 3.7), in whole seconds.
std::string FormatUtcClock(WallTime time);

}  // namespace tolvik
