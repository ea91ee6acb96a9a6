/*
 * Fills a status; for code 461 at "SETUP" without detail, the pointer overload gives "SETUP error
 * code 461", the string overload "SETUP: error code 461".
 */
#include "rtsp/error_status.h"

#include "util/concat.h"

namespace tolvik {

void RtspErrorStatus::SetText(int new_code, std::string_view where, const char* detail) {
  code = new_code;
  text = detail && *detail ? Concat(where, ": ", detail) : Concat(where, " error code ", code);
}

void RtspErrorStatus::SetText(int new_code, std::string_view where, const std::string& detail) {
  code = new_code;
  text = Concat(where, ": ", detail.empty() ? Concat("error code ", code) : detail);
}

}  // namespace tolvik
