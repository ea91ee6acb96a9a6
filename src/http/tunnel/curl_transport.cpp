#include "http/tunnel/curl_transport.h"

#include <algorithm>
#include <boost/uuid/random_generator.hpp>
#include <utility>

#include "host/log.h"
#include "transport/link/socket_tools.h"
#include "util/base64.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

constexpr size_t kMaxInterleavedPacket = 0xFFFF;

std::string MakeSessionCookie() {
  const boost::uuids::uuid random = boost::uuids::random_generator()();
  return Base64Encode(ByteView(random.begin(), random.size()));
}

// A field may hold several challenges, each after a comma (RFC 9110 section 11.6.1), and the name
// of a method is read in any case (section 11.1), as libcurl reads it for the GET.
bool OffersDigest(std::string_view challenges) {
  while (!challenges.empty()) {
    const std::string_view challenge = Trim(TakeUntil(challenges, ','));
    if (EqualsIgnoringCase(challenge.substr(0, challenge.find_first_of(" \t")), "Digest")) {
      return true;
    }
  }
  return false;
}

}  // namespace

// The GET leg's last report reaches its callback while every member is still whole.
CurlTransport::~CurlTransport() {
  post_leg_.reset();
  get_leg_.reset();
}

std::string CurlTransport::BuildTunnelUrl() const {
  if (!redirect_.url.empty()) return redirect_.url;
  const ContentStreamFragmentUri& uri = GetUri();
  const uint16_t port = uri.GetTunnelPort(static_cast<uint16_t>(DecimalOrZero(uri.port)));
  return (secure_ ? "https://" : "http://") + uri.host + ':' + std::to_string(port) + '/' +
         uri.path;
}

int CurlTransport::Connect(ConnectCallback on_connected) {
  state_ = TunnelState::kConnecting;
  first_401_pending_ = true;
  on_connected_ = std::move(on_connected);
  if (get_leg_) return 0;

  redirect_.count = 0;
  BeginTunnel();
  get_channel_ =
      ipcam::CreateHttpChannel("CurlContinuousEx", Credentials(), ipcam::AuthMode::kAny, "");
  get_leg_ = std::make_unique<ipcam::CRtspOverHttpGetChannel>(
      BuildTunnelUrl(), *get_channel_,
      ipcam::CRtspOverHttpGetChannel::Callbacks{
          .prepare = [this](CURL* easy) { SetupGetRequest(easy); },
          .on_response = [this](const auto& head) { OnGetResponse(head); },
          .on_data = [this](auto chunk) { return OnGetData(chunk); },
          .on_error = [this](int code, auto text) { OnChannelError(code, text); },
          .on_final_status = [this](uint16_t status) { OnGetEnded(status); }});
  return 0;
}

// Nothing of an earlier tunnel goes into the next.
void CurlTransport::BeginTunnel() {
  state_ = TunnelState::kConnecting;
  first_401_pending_ = true;
  cookie_ = MakeSessionCookie();
  received_.Clear();
  post_leg_.reset();
}

void CurlTransport::ResetTransport() {
  BaseTransport::ResetTransport();
  post_leg_.reset();
  get_leg_.reset();  // last: its report may end in the destruction of this transport
}

size_t CurlTransport::SendRtspRequest(ByteView message) {
  if (!post_leg_) return 0;
  std::string text = Base64Encode(message);
  const size_t size = text.size();
  return post_leg_->Send(std::move(text)) ? size : 0;
}

bool CurlTransport::SendInterleaved(ByteView packet, uint8_t channel) {
  if (!post_leg_ || !post_receiver_reports_ || packet.size() > kMaxInterleavedPacket) return false;
  return post_leg_->Send(Base64Encode(InterleaveHeader(channel, packet.size())) +
                         Base64Encode(packet));
}

// The chunks that one pass of the HTTP executor brings share a turn, which the scheduler's step
// after it ends. Once the turn's time is up, or a track is held, the GET pauses: what came waits
// here, and what comes meanwhile in the connection, as it would for a socket.
bool CurlTransport::OnGetData(std::string_view chunk) {
  if (chunk.empty()) return false;
  // The camera answers only what it has read.
  if (post_leg_) post_leg_->ForgetSent();
  const auto self = shared_from_this();
  if (!received_.Append(AsBytes(chunk))) {
    Resynchronise();
    return false;
  }
  if (!turn_ends_) {
    turn_ends_ = MonotonicNow() + kMaxTimePerSocket;
    resumption_.triggerEvent();
  }
  paused_ = !TakeReceived(*turn_ends_);
  return paused_;
}

// False when whole items are left: for a track that is held, or because the turn's time is up.
bool CurlTransport::TakeReceived(MonotonicTime deadline) {
  received_.Consume(DeInterleave(received_.bytes(), deadline));
  return !interrupted();
}

// In the scheduler's step: the turn is over, and a paused GET takes a turn of its own here, until
// all that it brought has been taken and it goes on.
void CurlTransport::ResumeReceiving() {
  const auto self = shared_from_this();
  turn_ends_.reset();
  if (!paused_) return;
  if (!TakeReceived(MonotonicNow() + kMaxTimePerSocket)) return resumption_.triggerEvent();
  paused_ = false;
  if (get_channel_) get_channel_->Resume();
}

void CurlTransport::OnGetResponse(const ipcam::ResponseHead& head) {
  const auto self = shared_from_this();
  challenge_unreported_ = false;
  switch (const ipcam::ResponseStatus& status = head.status(); status.code) {
    case 200:
      return OnAccepted();
    case 301:
    case 302:
    case 307:
      return OnRedirect(head);
    case 401:
      return OnChallenge(head);
    default:
      return ReportError(status.code, "Curl Transport Get Response : " + status.reason);
  }
}

void CurlTransport::OnAccepted() {
  if (!post_leg_) {
    post_leg_ = std::make_unique<ipcam::CRtspOverHttpPostChannel>(
        BuildTunnelUrl(), Credentials(), get_leg_->auth_mode(), &IsStatus200,
        [this](CURL* easy, ipcam::IPostData& data) { SetupPostRequest(easy, data); });
  }
  state_ = TunnelState::kUp;
  if (const ConnectCallback on_connected = on_connected_) on_connected(0);
}

// libcurl follows any redirect, but with the options of a plain leg, without the credentials, and
// for the GET alone. So for HTTPS the tunnel starts over at the new address.
void CurlTransport::OnRedirect(const ipcam::ResponseHead& head) {
  const std::string_view location = head.Find("Location").value_or("");
  if (!location.starts_with("https://")) return OnAccepted();
  if (++redirect_.count > kMaxRedirects) {
    get_channel_->Cancel();
    return ReportError(CURLE_TOO_MANY_REDIRECTS, curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
  }
  Log(LogLevel::kInfo, "%s: Redirected to https", log_name_.c_str());
  secure_ = true;
  redirect_.url = location;
  BeginTunnel();
  get_leg_->Start(redirect_.url);
  ReportError(head.status().code, head.status().reason);
}

// libcurl answers the first challenge by itself, with the strongest method on offer; the POST
// takes the same. Another challenge means that the login was refused.
void CurlTransport::OnChallenge(const ipcam::ResponseHead& head) {
  if (const std::vector<std::string_view> challenges = head.FindAll("WWW-Authenticate");
      !challenges.empty()) {
    get_leg_->set_auth_mode(std::any_of(challenges.begin(), challenges.end(), &OffersDigest)
                                ? ipcam::AuthMode::kDigest
                                : ipcam::AuthMode::kBasic);
  }
  if (std::exchange(first_401_pending_, false)) {
    challenge_unreported_ = true;
  } else {
    ReportError(401, "Unauthorized");
  }
}

// A challenge that libcurl knows no method for ends the GET: that too is a refused login.
void CurlTransport::OnGetEnded(uint16_t status) {
  if (status == 401 && std::exchange(challenge_unreported_, false)) {
    ReportError(401, "Unauthorized");
  }
}

void CurlTransport::OnChannelError(int code, std::string_view text) {
  const auto self = weak_from_this().lock();  // null during destruction
  ReportError(code, std::string(error_text_.front() != '\0' ? error_text_.data() : text));
}

}  // namespace tolvik::transport
