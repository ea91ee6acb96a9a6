// The exchange of requests and answers. The commands themselves are in client_commands.cpp.
#include "transport/rtsp/client.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "transport/rtsp/request_urls.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

constexpr std::string_view kDefaultUserAgent = "Tolvik";
constexpr uint16_t kUnauthorized = 401;
// Some cameras never answer a keep-alive, and a session lasts for months.
constexpr size_t kMaxUnanswered = 32;

// It ends up in the log, where a control that was deleted would no longer end a URL.
std::string StatusText(const StatusLine& status) {
  const std::string text =
      BlankControls(std::to_string(status.code) + " " + std::string(status.reason));
  return std::string(Trim(text));
}

}  // namespace

std::unique_ptr<TransportRTSPClient> TransportRTSPClient::createNew(
    std::shared_ptr<BaseTransport> transport, std::string_view application_name) {
  if (!transport || transport->HasClient()) return nullptr;
  return std::unique_ptr<TransportRTSPClient>(new TransportRTSPClient(
      std::move(transport), application_name.empty() ? kDefaultUserAgent : application_name));
}

TransportRTSPClient::TransportRTSPClient(std::shared_ptr<BaseTransport> transport,
                                         std::string_view user_agent)
    : transport_(std::move(transport)),
      self_(std::make_shared<TransportRTSPClient*>(this)),
      authenticator_(transport_->authenticator()),
      url_(StreamUrl(transport_->GetUri())),
      base_url_(url_) {
  setUserAgentString(user_agent);
  transport_->AttachClient(*this);
}

TransportRTSPClient::~TransportRTSPClient() { transport_->ResetTransport(); }

void TransportRTSPClient::setUserAgentString(std::string_view user_agent) {
  user_agent_ = user_agent;
  std::erase_if(user_agent_, IsControl);
}

unsigned TransportRTSPClient::Send(Request request, const Authenticator* login) {
  if (login) authenticator_.setUsernameAndPassword(login->username(), login->password());
  if (link_ == Link::kLost || !MakeRoomForRequest()) return 0;

  request.cseq = ++last_cseq_;
  if (link_ == Link::kUp && !Transmit(request)) return 0;
  unanswered_.push_back(std::move(request));
  if (link_ == Link::kNew) Connect();
  return last_cseq_;
}

// Forgets the oldest request whose answer nobody waits for.
bool TransportRTSPClient::MakeRoomForRequest() {
  if (unanswered_.size() < kMaxUnanswered) return true;
  const auto unwanted = std::find_if(unanswered_.begin(), unanswered_.end(),
                                     [](const Request& request) { return !request.handler; });
  if (unwanted == unanswered_.end()) return false;
  unanswered_.erase(unwanted);
  return true;
}

void TransportRTSPClient::Connect() {
  link_ = Link::kConnecting;
  transport_->Connect([this, alive = std::weak_ptr(self_)](int code) {
    if (alive.expired() || link_ != Link::kConnecting) return;
    if (code != 0) return OnConnectionLost(code, "Cannot connect");
    link_ = Link::kUp;
    for (const Request& request : unanswered_) Transmit(request);
  });
}

bool TransportRTSPClient::Transmit(const Request& request) {
  std::string text = std::string(request.method) + " " + request.url + " RTSP/1.0\r\n";
  text += FieldLine("CSeq", std::to_string(request.cseq));
  text += FieldLine("Authorization", authenticator_.Authorize(request.method, request.url));
  text += FieldLine("User-Agent", user_agent_);
  if (request.in_session && session_) text += FieldLine("Session", session_->id);
  text += request.fields;
  if (!request.body.empty()) {
    text += FieldLine("Content-Type", "text/parameters");
    text += FieldLine("Content-Length", std::to_string(request.body.size()));
  }
  text += "\r\n" + request.body;
  return transport_->SendRtspRequest(AsBytes(text)) != 0;
}

void TransportRTSPClient::incomingDataHandler(std::string_view text) {
  const RtspMessage message = ParseRtspMessage(text);
  if (!message.status) return AnswerServer(message);
  const StatusLine& status = *message.status;
  if (status.code < 200) return;  // the real answer follows

  std::optional<Request> request = TakeRequestFor(message);
  if (!request || (status.code == kUnauthorized && RetryWithLogin(*request, message))) return;

  const bool success = status.code < 300;
  if (success && request->absorb) request->absorb(message);
  // The handler comes last, as it may destroy this client.
  if (!request->handler) return;
  if (!success) return request->handler(status.code, StatusText(status));
  const bool options = request->method == "OPTIONS";
  request->handler(0, std::string(options ? message.Find("Public").value_or("") : message.body));
}

// An answer without a CSeq can only be meant for the oldest request.
std::optional<TransportRTSPClient::Request> TransportRTSPClient::TakeRequestFor(
    const RtspMessage& answer) {
  const std::optional<int64_t> cseq = ParseDecimal(answer.Find("CSeq").value_or(""));
  const auto found =
      std::find_if(unanswered_.begin(), unanswered_.end(),
                   [&](const Request& request) { return !cseq || *cseq == request.cseq; });
  if (found == unanswered_.end()) return std::nullopt;
  Request request = std::move(*found);
  unanswered_.erase(found);
  return request;
}

// Once for each request. That covers the first challenge and a changed nonce, and it does not run
// a wrong password into a camera's lock-out.
bool TransportRTSPClient::RetryWithLogin(Request& request, const RtspMessage& answer) {
  std::vector<std::string_view> challenges;
  for (const HeaderField& field : answer.fields) {
    if (EqualsIgnoringCase(field.name, "WWW-Authenticate")) challenges.push_back(field.value);
  }
  if (request.challenged || !authenticator_.AcceptChallenge(challenges)) return false;

  request.challenged = true;
  request.cseq = ++last_cseq_;
  if (!Transmit(request)) return false;
  unanswered_.push_back(std::move(request));
  return true;
}

// Some servers probe their clients and end the session of one that stays silent.
void TransportRTSPClient::AnswerServer(const RtspMessage& request) {
  const std::optional<int64_t> cseq = ParseDecimal(request.Find("CSeq").value_or(""));
  if (!cseq || Contains(request.method, "/")) return;  // a broken status line is no request

  const bool probe = request.method == "OPTIONS" || request.method == "GET_PARAMETER" ||
                     request.method == "SET_PARAMETER";
  std::string text = probe ? "RTSP/1.0 200 OK\r\n" : "RTSP/1.0 501 Not Implemented\r\n";
  text += FieldLine("CSeq", std::to_string(*cseq));
  if (session_) text += FieldLine("Session", session_->id);
  transport_->SendRtspRequest(AsBytes(text + "\r\n"));
}

void TransportRTSPClient::OnOversizedMessage() {
  FailUnanswered(-EMSGSIZE, "The camera's answer has more than " + std::to_string(kMaxHeaderBlock) +
                                " bytes of header or " + std::to_string(kMaxBody) + " of body");
}

// Some cameras end the connection with their challenge, and take the answer on a new one. That is
// tried once in the client's life.
bool TransportRTSPClient::ReconnectForLogin() {
  const bool challenged = std::any_of(unanswered_.begin(), unanswered_.end(),
                                      [](const Request& request) { return request.challenged; });
  if (link_ != Link::kUp || !challenged || reconnected_for_login_) return false;
  reconnected_for_login_ = true;
  Connect();
  return true;
}

void TransportRTSPClient::OnConnectionLost(int code, const std::string& text) {
  const bool was_up = std::exchange(link_, Link::kLost) == Link::kUp;
  FailUnanswered(was_up ? -ENOTCONN : code, text);
}

void TransportRTSPClient::FailUnanswered(int code, const std::string& text) {
  const std::weak_ptr alive(self_);
  for (const Request& request : std::exchange(unanswered_, {})) {
    if (alive.expired()) return;
    if (request.handler) request.handler(code, text);
  }
}

}  // namespace tolvik::transport
