#include "http/endpoint/endpoint_options.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

namespace tolvik {
namespace {

constexpr std::string_view kInvalid = "_invalid_";

std::vector<std::string> Split(std::string_view text, const char* separators) {
  std::vector<std::string> tokens;
  boost::split(tokens, text, boost::is_any_of(separators));
  return tokens;
}

}  // namespace

HttpEndpointOptions::HttpEndpointOptions(std::span<const std::string_view> schema) {
  auto& allowed = schema_.emplace();
  for (const std::string_view entry : schema) {
    const std::vector<std::string> tokens = Split(entry, ":, |");
    if (tokens.size() >= 2) allowed[tokens.front()] = std::set(tokens.begin() + 1, tokens.end());
  }
}

HttpEndpointOptions::ParseResult HttpEndpointOptions::Parse(std::string_view text) {
  Reset();
  saw_invalid_ = false;
  ParseResult result = ParseResult::kAccepted;
  for (const std::string& item : Split(ToLower(text), "#&")) {
    const std::vector<std::string> parts = Split(item, "=");
    if (parts.size() != 2) continue;
    const ParseResult stored = Store(parts[0], parts[1]);
    if (stored != ParseResult::kAccepted) result = stored;
  }
  return result;
}

HttpEndpointOptions::ParseResult HttpEndpointOptions::Store(const std::string& key,
                                                            const std::string& value) {
  if (schema_) {
    const auto allowed = schema_->find(key);
    if (allowed == schema_->end()) return ParseResult::kUnknownKey;
    if (!allowed->second.contains("*") && !allowed->second.contains(value)) {
      values_[key] = kInvalid;
      saw_invalid_ = true;
      return ParseResult::kRefusedValue;
    }
  }
  values_[key] = value;
  return ParseResult::kAccepted;
}

std::string HttpEndpointOptions::ToString() const {
  std::string text;
  for (const auto& [key, value] : values_) {
    if (value != kInvalid) text.append("#").append(key).append("=").append(value);
  }
  return text;
}

std::string HttpEndpointOptions::Get(std::string_view key) const {
  std::string value;
  TryGet(key, value);
  return value;
}

HttpEndpointOptions::Lookup HttpEndpointOptions::TryGet(std::string_view key,
                                                        std::string& value) const {
  const auto found = values_.find(key);
  if (found == values_.end()) return Lookup::kMissing;
  if (found->second == kInvalid) return Lookup::kRefusedValue;
  value = found->second;
  return Lookup::kFound;
}

HttpEndpointOptions::Change HttpEndpointOptions::Set(const std::string& key,
                                                     const std::string& value) {
  return values_.insert_or_assign(key, value).second ? Change::kAdded : Change::kReplaced;
}

HttpEndpointOptions::Change HttpEndpointOptions::Remove(const std::string& key) {
  return values_.erase(key) != 0 ? Change::kRemoved : Change::kNone;
}

}  // namespace tolvik
