// The status line of an HTTP or RTSP response.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik::ipcam {

struct ResponseStatus {
  enum class Protocol { kHttp = 0, kRtsp = 1 };

  Protocol protocol = Protocol::kHttp;
  uint16_t code = 0;
  std::string reason;

  static bool IsStatusLine(std::string_view line);
  // Of a line with its line end. The reason may be missing, as it is in HTTP/2. The code is 0 for
  // what is no whole status line.
  static ResponseStatus Parse(std::string_view line);

  bool operator==(const ResponseStatus&) const = default;
};

}  // namespace tolvik::ipcam
