#include "util/numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "util/text.h"

namespace tolvik {
namespace {

template <typename Number, typename Conversion>
bool TryConvert(Number& value, Conversion convert) {
  try {
    value = convert();
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  } catch (const std::out_of_range&) {
    return false;
  }
}

// Whether a decimal number that a double cannot hold is too large for it, rather than too small:
// whether its first digit other than 0 stands for a positive power of ten.
bool IsTooLarge(std::string_view number) {
  const size_t exponent_start = number.find_first_of("eE");
  const int64_t exponent = exponent_start == std::string_view::npos
                               ? 0
                               : ParseDecimal(number.substr(exponent_start + 1)).value_or(0);
  const std::string_view mantissa = number.substr(0, exponent_start);
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const auto power = first < point ? static_cast<int64_t>(point - first - 1)
                                   : -static_cast<int64_t>(first - point);
  return exponent > -power;
}

}  // namespace

bool StringToInt64(int64_t& value, const std::string& text) {
  return TryConvert(value, [&] { return std::stoll(text); });
}

bool StringToUInt64(uint64_t& value, const std::string& text) {
  return TryConvert(value, [&] { return std::stoull(text); });
}

bool StringToDouble(double& value, const std::string& text) {
  return TryConvert(value, [&] { return std::stod(text); });
}

bool StringToFloat(float& value, const std::string& text) {
  return TryConvert(value, [&] { return std::stof(text); });
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  using Limits = std::numeric_limits<int64_t>;
  text = Trim(text);
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  int64_t value = 0;
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), value).ec;
  if (error == std::errc::invalid_argument) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    return text.starts_with('-') ? Limits::min() : Limits::max();
  }
  return value;
}

std::optional<double> ParseDecimalReal(std::string_view text) {
  text = Trim(text);
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  const char* end = text.data() + text.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (stop != end || error == std::errc::invalid_argument) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    const double limit = IsTooLarge(text) ? std::numeric_limits<double>::max() : 0.0;
    return text.starts_with('-') ? -limit : limit;
  }
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace tolvik
