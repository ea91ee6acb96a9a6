// Taking values out of a parsed reply.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace tolvik {

// Empty when the reply does not hold the parameter.
std::optional<std::string_view> TextParameter(const KeyValueMap& reply, std::string_view name);
// The same as a number, which is 0 for a value without digits.
std::optional<int> IntParameter(const KeyValueMap& reply, std::string_view name);

// An empty text has no parts, and a separator at the end adds none.
std::vector<std::string_view> SplitString(std::string_view text, char separator);

struct NumberPair {
  int first = 0;
  int last = 0;

  bool operator==(const NumberPair&) const = default;
};

// The numbers in the first and the last part of a text such as "10:20". Empty for an empty text.
std::optional<NumberPair> ParseNumberPair(std::string_view text, char separator);

}  // namespace tolvik
