// From text to numbers, without exceptions and without overflow. Every function skips leading
// white space, reads the longest number that it can and ignores what follows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// False, with `value` untouched, when there is no number or it is out of the type's range.
bool StringToInt64(int64_t& value, const std::string& text);
bool StringToUInt64(uint64_t& value, const std::string& text);
bool StringToDouble(double& value, const std::string& text);
bool StringToFloat(float& value, const std::string& text);

// A signed decimal number, held at the limits of the type. Empty when there are no digits.
std::optional<int64_t> ParseDecimal(std::string_view text);

// A decimal number that may have a fraction and an exponent, and nothing else but white space
// around it. One too small for a double is 0, one too large the largest double of its sign. Empty
// for any other text, such as "0x10" or "inf". It does not depend on the locale.
std::optional<double> ParseDecimalReal(std::string_view text);

// `value`, held at the limits of an int.
constexpr int SaturateToInt(int64_t value) {
  return static_cast<int>(
      std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// As atoi, but saturating: 0 when there are no digits.
inline int DecimalOrZero(std::string_view text) {
  return SaturateToInt(ParseDecimal(text).value_or(0));
}

}  // namespace tolvik
