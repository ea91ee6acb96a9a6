/*
 * Looks up values in a parsed reply and splits text into parts and numbers. IntParameter builds on
 * TextParameter, and ParseNumberPair on SplitString.
 */
#include "camera/cgi/parameters.h"

#include "util/numbers.h"

namespace tolvik {

std::optional<std::string_view> TextParameter(const KeyValueMap& reply, std::string_view name) {
  const auto entry = reply.find(name);
  if (entry == reply.end()) return std::nullopt;
  // A view of the text in the map, not a copy, so it must not outlive that entry.
  return entry->second;
}

std::optional<int> IntParameter(const KeyValueMap& reply, std::string_view name) {
  const std::optional<std::string_view> value = TextParameter(reply, name);
  if (!value) return std::nullopt;
  return DecimalOrZero(*value);
}

std::vector<std::string_view> SplitString(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (!text.empty()) parts.push_back(TakeUntil(text, separator));
  return parts;
}

std::optional<NumberPair> ParseNumberPair(std::string_view text, char separator) {
  const std::vector<std::string_view> parts = SplitString(text, separator);
  if (parts.empty()) return std::nullopt;
  // With one part, front and back are the same: "10" gives {10, 10}. Middle parts are passed over:
  // "10:15:20" gives {10, 20}.
  return NumberPair{DecimalOrZero(parts.front()), DecimalOrZero(parts.back())};
}

}  // namespace tolvik
