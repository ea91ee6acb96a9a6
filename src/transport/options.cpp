/*
 * Splits a comma-separated text into trimmed keys and values, where a later duplicate key replaces
 * the earlier value.
 */
#include "transport/options.h"

namespace tolvik::transport {

Options::Options(std::string_view text) {
  while (!text.empty()) {
    std::string_view piece = TakeUntil(text, ',');
    if (!Contains(piece, "=")) continue;
    // What is left in the piece is the value, so "a=b=c" gives "b=c" for "a".
    const std::string_view key = TakeUntil(piece, '=');
    Upsert(Trim(key), Trim(piece));
  }
}

void Options::Upsert(std::string_view key, std::string_view value) {
  values_[std::string(key)] = value;
}

std::optional<std::string> Options::Find(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tolvik::transport
