#include "http/tunnel/response_head.h"

#include <string>

namespace tolvik::ipcam {

bool ResponseHead::AddLine(std::string_view line) {
  if (ResponseStatus::IsStatusLine(line)) {
    status_ = ResponseStatus::Parse(line);
    fields_.clear();
    return false;
  }
  std::string field(line);
  std::erase_if(field, [](char c) { return c == '\r' || c == '\n'; });
  if (Contains(field, ":")) {
    std::string_view value = field;
    const std::string_view name = TakeUntil(value, ':');
    fields_.emplace(ToLower(name), Trim(value));
  }
  return line.size() <= 2;
}

std::optional<std::string_view> ResponseHead::Find(std::string_view name) const {
  const auto found = fields_.find(ToLower(name));
  if (found == fields_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tolvik::ipcam
