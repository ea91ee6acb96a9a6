#include "util/numbers.h"

#include <charconv>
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

}  // namespace tolvik
