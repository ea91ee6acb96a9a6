#include "http/channel/response_status.h"

#include "transport/rtsp/message.h"

namespace tolvik::ipcam {

bool ResponseStatus::IsStatusLine(std::string_view line) {
  return line.starts_with("HTTP/") || line.starts_with("RTSP/");
}

ResponseStatus ResponseStatus::Parse(std::string_view line) {
  const size_t end = line.find('\n');
  if (end == std::string_view::npos) return {};
  const auto status = transport::ParseStatusLine(line.substr(0, end));
  if (!status) return {};
  const Protocol protocol =
      status->protocol.starts_with("RTSP/") ? Protocol::kRtsp : Protocol::kHttp;
  return {protocol, status->code, std::string(status->reason)};
}

}  // namespace tolvik::ipcam
