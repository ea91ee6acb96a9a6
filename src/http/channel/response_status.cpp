#include "http/channel/response_status.h"

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::ipcam {

bool ResponseStatus::IsStatusLine(std::string_view line) {
  return line.starts_with("HTTP/") || line.starts_with("RTSP/");
}

ResponseStatus ResponseStatus::Parse(std::string_view line) {
  const size_t end = line.find('\n');
  if (!IsStatusLine(line) || end == std::string_view::npos) return {};
  line = line.substr(0, end);
  if (line.ends_with('\r')) line.remove_suffix(1);

  ResponseStatus status;
  if (TakeUntil(line, ' ').starts_with("RTSP/")) status.protocol = Protocol::kRtsp;
  status.code = static_cast<uint16_t>(DecimalOrZero(TakeUntil(line, ' ')));
  status.reason = line;
  return status;
}

}  // namespace tolvik::ipcam
