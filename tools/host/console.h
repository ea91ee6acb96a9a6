// The program's output: lines of a time, a subject and a text.
#pragma once

#include <string>
#include <string_view>

namespace tolvik::testbench {

// From any thread. Line breaks and other control characters in `text` become blanks.
void PrintLine(std::string_view subject, std::string_view text);

inline std::string CameraName(int number) { return "camera " + std::to_string(number); }

}  // namespace tolvik::testbench
