#include "http/tunnel/get_leg.h"

#include <utility>

namespace tolvik::ipcam {
namespace {

constexpr uint16_t kLowestStatus = 200;

// The callback may destroy the leg that holds it, so a copy is called.
template <typename Callback, typename... Arguments>
auto CallCopy(const Callback& callback, const Arguments&... arguments) {
  return Callback(callback)(arguments...);
}

// The length that a camera announces for the endless body means nothing. That of a challenge or a
// redirect does: without it libcurl would wait for a body that may never come.
void IgnoreLengthOfSuccessOnly(CURL* easy, uint16_t status) {
  curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, status == 200 ? 1L : 0L);
}

}  // namespace

CRtspOverHttpGetChannel::CRtspOverHttpGetChannel(std::string url, IHttpChannel& channel,
                                                 Callbacks callbacks)
    : channel_(channel), callbacks_(std::move(callbacks)) {
  Start(std::move(url));
}

CRtspOverHttpGetChannel::~CRtspOverHttpGetChannel() {
  channel_.Cancel();
  callbacks_.on_error(0, "closed");
}

void CRtspOverHttpGetChannel::Start(std::string url) {
  channel_.Cancel();
  auth_mode_ = AuthMode::kAny;
  channel_.Start(std::move(url), kTunnelConnectTimeoutS, 0, callbacks_.prepare,
                 {.on_header = [this](auto line) { return OnHeaderLine(line); },
                  .on_data = [this](auto data) { return OnBody(data); },
                  .on_error = [this](auto code, auto text) { return OnFinished(code, text); },
                  .adjust = &IgnoreLengthOfSuccessOnly});
}

bool CRtspOverHttpGetChannel::OnHeaderLine(std::string_view line) {
  if (head_.AddLine(line)) CallCopy(callbacks_.on_response, ResponseHead(head_));
  return false;
}

bool CRtspOverHttpGetChannel::OnBody(std::string_view data) {
  // The zero byte with which a channel ends a success is not the camera's: it could pass for the
  // last byte of a packet that was cut off.
  if (!channel_.IsTransferring()) return false;
  IHttpChannel& channel = channel_;  // the callback may destroy the leg
  if (CallCopy(callbacks_.on_data, data)) channel.PauseReceiving();
  return false;
}

bool CRtspOverHttpGetChannel::OnFinished(uint16_t code, std::string_view text) {
  if (code < kLowestStatus) {
    CallCopy(callbacks_.on_error, code, text);
  } else if (callbacks_.on_final_status) {
    CallCopy(callbacks_.on_final_status, code);
  }
  return false;
}

}  // namespace tolvik::ipcam
