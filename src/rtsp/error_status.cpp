#include "rtsp/error_status.h"

namespace tolvik {

void RtspErrorStatus::SetText(int new_code, std::string_view where, const char* detail) {
  code = new_code;
  text = where;
  if (detail && *detail) {
    text.append(": ").append(detail);
  } else {
    text.append(" error code ").append(std::to_string(code));
  }
}

void RtspErrorStatus::SetText(int new_code, std::string_view where, const std::string& detail) {
  const std::string said = detail.empty() ? "error code " + std::to_string(new_code) : detail;
  SetText(new_code, where, said.c_str());
}

}  // namespace tolvik
