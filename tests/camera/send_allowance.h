// The linker routes this program's calls of send through send_allowance.cpp, because no real socket
// can be made to take just a few bytes.
#pragma once

#include <cstddef>
#include <optional>

namespace tolvik::test {

// While it is set, this is all that the sockets take.
extern std::optional<size_t> send_allowance;

}  // namespace tolvik::test
