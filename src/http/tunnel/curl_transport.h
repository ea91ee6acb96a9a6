// RTSP through an HTTP or HTTPS tunnel: a GET for all that the camera sends and a POST for all that
// we send, in Base64, tied together by a cookie.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/tunnel/byte_accumulator.h"
#include "http/tunnel/get_leg.h"
#include "http/tunnel/post_leg.h"
#include "transport/link/base_transport.h"

namespace tolvik::transport {

// The transport option that holds `VerifyTls`. Only the value "false" turns it off.
inline constexpr std::string_view kVerifyTlsOption = "verify_tls";
// The one that holds the name of the stream, with which the transport's log lines begin.
inline constexpr std::string_view kLogNameOption = "log_name";
// That of the POST, and of the GET unless the option "user_agent" names another.
inline constexpr const char* kTunnelUserAgent = "e (LIVE555 Streaming Media v2016.11.28)";

// Create it with std::make_shared. It works inside the HTTP request executor's Perform, and in the
// scheduler's step only where the GET has paused. It also reads the options "secure",
// "post_receiver_reports", "http_version" and "user_agent". The error callback gets libcurl's codes
// and HTTP statuses, and code 0 when the tunnel is closed.
class CurlTransport : public BaseTransport {
 public:
  enum class TunnelState { kNew = -1, kConnecting = 0, kUp = 1 };

  using BaseTransport::BaseTransport;
  ~CurlTransport() override;

  static constexpr const char* kName = "CurlTransport";

  std::string GetName() const override { return kName; }
  bool IsStreamUsingTcp() const override { return true; }
  bool SendsReceiverReports() const override { return true; }
  bool IsSecure() const override { return secure_; }
  TunnelState GetTunnelState() const { return state_; }
  std::string BuildTunnelUrl() const;

  int Connect(ConnectCallback on_connected) override;
  size_t SendRtspRequest(ByteView message) override;
  bool SendInterleaved(ByteView packet, uint8_t channel) override;
  void ResetTransport() override;

  // A chunk of the GET's body. True when the GET is to pause: what came is kept until it has been
  // taken, and what comes meanwhile waits in the connection, as it would in a socket's.
  bool OnGetData(std::string_view chunk);

 private:
  static constexpr size_t kInitialAccumulator = 64 * 1024;
  static constexpr size_t kMaxAccumulator = 128 * 1024;
  static constexpr long kMaxRedirects = 50;

  // tunnel_requests.cpp
  void SetupGetRequest(CURL* easy);
  void SetupPostRequest(CURL* easy, ipcam::IPostData& data) const;
  void SetupConnection(CURL* easy) const;
  bool WantsHttp10() const { return options().Find("http_version") == "1.0"; }
  static bool IsStatus200(std::string_view line);

  void BeginTunnel();
  void OnGetResponse(const ipcam::ResponseHead& head);
  void OnAccepted();
  void OnRedirect(const ipcam::ResponseHead& head);
  void OnChallenge(const ipcam::ResponseHead& head);
  void OnGetEnded(uint16_t status);
  void OnChannelError(int code, std::string_view text);
  bool TakeReceived(MonotonicTime deadline);
  void ResumeReceiving();
  HttpCredentials Credentials() const { return {GetUri().user, GetUri().password}; }

  const bool verify_tls_ = options().Find(kVerifyTlsOption) != "false";
  const std::string log_name_ = options().Find(kLogNameOption).value_or(kName);
  const bool post_receiver_reports_ =
      options().Find("post_receiver_reports").value_or("true") == "true";
  bool secure_ = options().Find("secure") == "true";

  struct Redirect {
    std::string url;  // empty until there has been one to HTTPS
    long count = 0;   // since Connect
  } redirect_;

  TunnelState state_ = TunnelState::kNew;
  bool first_401_pending_ = false;
  bool challenge_unreported_ = false;  // the last answer was the first 401
  std::string cookie_;
  ConnectCallback on_connected_;
  mem::ByteAccumulator received_{kInitialAccumulator, kMaxAccumulator};

  // Each of these uses those above it.
  std::array<char, CURL_ERROR_SIZE> error_text_{};
  ipcam::CurlList get_headers_;
  ipcam::CurlList status_200_aliases_;
  std::unique_ptr<ipcam::IHttpChannel> get_channel_;
  std::unique_ptr<ipcam::CRtspOverHttpGetChannel> get_leg_;
  std::unique_ptr<ipcam::CRtspOverHttpPostChannel> post_leg_;
  std::optional<MonotonicTime> turn_ends_;  // while a pass of the HTTP executor brings chunks
  bool paused_ = false;
  EventTrigger resumption_{scheduler(), [this] { ResumeReceiving(); }};
};

}  // namespace tolvik::transport
