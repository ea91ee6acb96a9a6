// The options of an endpoint, written "#key=value&key=value", and the schema that limits them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "util/text.h"

namespace tolvik {

class HttpEndpointOptions {
 public:
  enum class ParseResult { kAccepted = 0, kUnknownKey = 1, kRefusedValue = 2 };
  enum class Lookup { kRefusedValue = 1, kMissing = 2, kFound = 3 };
  enum class Change { kNone = 0, kAdded = 4, kReplaced = 5, kRemoved = 6 };

  // Accepts every key and value.
  HttpEndpointOptions() = default;
  // An entry is a key and its values, as in "transport:udp,tcp". The value "*" allows any.
  explicit HttpEndpointOptions(std::span<const std::string_view> schema);

  // Replaces all values, in small letters. The result is that of the last item that failed.
  ParseResult Parse(std::string_view text);
  bool saw_invalid() const { return saw_invalid_; }
  // In the order of the keys, so that equal options give equal texts.
  std::string ToString() const;

  // Empty for a missing key and for a refused value.
  std::string Get(std::string_view key) const;
  Lookup TryGet(std::string_view key, std::string& value) const;
  // Not checked against the schema.
  Change Set(const std::string& key, const std::string& value);
  Change Remove(const std::string& key);
  void Reset() { values_.clear(); }

 private:
  ParseResult Store(const std::string& key, const std::string& value);

  KeyValueMap values_;
  std::optional<std::map<std::string, std::set<std::string>>> schema_;
  bool saw_invalid_ = false;
};

}  // namespace tolvik
