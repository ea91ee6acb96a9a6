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

std::optional<std::string_view> ResponseHead::Find(std::string_view name) const {
  const auto found = fields_.find(ToLower(name));
  if (found == fields_.end()) return std::nullopt;
  return found->second;
}

}  // namespace tolvik::ipcam
