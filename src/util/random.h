// Random numbers for identifiers that a protocol wants to be unpredictable.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace tolvik {

// From the system's entropy. It has no state of ours or the host's, and cannot fail.
inline uint32_t Random32() { return ::arc4random(); }

}  // namespace tolvik
