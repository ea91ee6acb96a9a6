// How an RTSP session tells its owner of trouble: a status that is read once per pass, and a
// listener for what the transport reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik {

// A code is an RTSP status, a negative errno, or one of our own.
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusUnsupportedTransport = 461;
inline constexpr int kStatusServiceUnavailable = 503;
inline constexpr int kErrorTrackNotInitiated = -1;
inline constexpr int kWarningVideoBufferSize = 2002;
inline constexpr int kWarningBufferIncreased = 2003;
inline constexpr int kWarningEmptyFrame = 2004;

// One entry: a later report replaces one that was not read yet.
struct RtspErrorStatus {
  static constexpr bool IsWarningCode(int code) { return code >= 2001 && code < 2005; }
  static constexpr bool IsErrorCode(int code) { return code != 0 && !IsWarningCode(code); }

  // The two differ only in what they say when there is no detail.
  void SetText(int new_code, std::string_view where, const char* detail);
  void SetText(int new_code, std::string_view where, const std::string& detail);

  int code = 0;  // 0: nothing to report
  std::string text;
};

namespace ipcam {

class IErrorStatus {
 public:
  // The transport failed, or the camera refused the back channel.
  virtual void OnTransportError(int code, const std::string& text) = 0;
  // The TransportType of the next connection; 0 when none could be chosen.
  virtual void OnTransportStatus(uint32_t device_number, uint32_t transport_type) = 0;

 protected:
  ~IErrorStatus() = default;
};

}  // namespace ipcam
}  // namespace tolvik
