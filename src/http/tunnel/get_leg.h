// The tunnel's way down: one GET that stays open, whose body is all that the camera sends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/channel/http_channel.h"
#include "http/tunnel/response_head.h"

namespace tolvik::ipcam {

inline constexpr uint32_t kTunnelConnectTimeoutS = 9;

class CRtspOverHttpGetChannel {
 public:
  // Each but `prepare` may destroy the leg.
  struct Callbacks {
    PrepareStep prepare;
    // Once for each response, so also for a challenge and for a redirect.
    std::function<void(const ResponseHead&)> on_response;
    // True when the receiver can keep no more for now: the GET pauses until the channel's Resume.
    std::function<bool(std::string_view)> on_data;
    // For failures other than a status, and with (0, "closed") when the leg is destroyed.
    std::function<void(int code, std::string_view text)> on_error;
    // The status that ended the request, when it is no success. Its head came before.
    std::function<void(uint16_t status)> on_final_status;
  };

  // Starts the request. The channel must outlive the leg.
  CRtspOverHttpGetChannel(std::string url, IHttpChannel& channel, Callbacks callbacks);
  CRtspOverHttpGetChannel(const CRtspOverHttpGetChannel&) = delete;
  CRtspOverHttpGetChannel& operator=(const CRtspOverHttpGetChannel&) = delete;
  ~CRtspOverHttpGetChannel();

  // Gives up the request in flight, if any, and what it has learned.
  void Start(std::string url);

  // The method that the last challenge named.
  AuthMode auth_mode() const { return auth_mode_; }
  void set_auth_mode(AuthMode mode) { auth_mode_ = mode; }

 private:
  bool OnHeaderLine(std::string_view line);
  bool OnBody(std::string_view data);
  bool OnFinished(uint16_t code, std::string_view text);

  IHttpChannel& channel_;
  const Callbacks callbacks_;
  AuthMode auth_mode_ = AuthMode::kAny;
  ResponseHead head_;
};

}  // namespace tolvik::ipcam
