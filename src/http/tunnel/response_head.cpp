#include "http/tunnel/response_head.h"

#include <string>

#include "transport/rtsp/message.h"

namespace tolvik::ipcam {

bool ResponseHead::AddLine(std::string_view line) {
  if (ResponseStatus::IsStatusLine(line)) {
    status_ = ResponseStatus::Parse(line);
    fields_.clear();
    return false;
  }
  std::string text(line);
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  if (const auto field = transport::ParseHeaderLine(text)) {
    fields_.emplace(ToLower(field->name), field->value);
  }
  return line.size() <= 2;
}

// A multimap keeps equal names in the order of their arrival.
std::optional<std::string_view> ResponseHead::Find(std::string_view name) const {
  const std::string key = ToLower(name);
  const auto found = fields_.lower_bound(key);
  if (found == fields_.end() || found->first != key) return std::nullopt;
  return found->second;
}

std::vector<std::string_view> ResponseHead::FindAll(std::string_view name) const {
  const auto [first, end] = fields_.equal_range(ToLower(name));
  std::vector<std::string_view> values;
  for (auto field = first; field != end; ++field) values.emplace_back(field->second);
  return values;
}

}  // namespace tolvik::ipcam
