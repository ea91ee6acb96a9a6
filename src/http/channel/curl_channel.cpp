#include "http/channel/curl_channel.h"

#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "http/channel/response_status.h"
#include "util/numbers.h"

namespace tolvik::ipcam {
namespace {

std::vector<uint16_t> ParseAcceptedCodes(std::string_view options) {
  constexpr std::string_view kKey = "AcceptHttpCode=";
  std::vector<uint16_t> codes;
  for (size_t at = options.find(kKey); at != std::string_view::npos; at = options.find(kKey)) {
    options.remove_prefix(at + kKey.size());
    const int code = DecimalOrZero(options);
    if (code >= 100 && code <= 599) codes.push_back(static_cast<uint16_t>(code));
  }
  return codes;
}

unsigned long AllowedMethods(AuthMode mode) {
  switch (mode) {
    case AuthMode::kBasic:
      return CURLAUTH_BASIC;
    case AuthMode::kDigest:
      return CURLAUTH_DIGEST;
    default:
      return CURLAUTH_ANY;
  }
}

curl_socket_t OpenSocket(void*, curlsocktype, curl_sockaddr* peer) {
  return ::socket(peer->family, peer->socktype | SOCK_CLOEXEC, peer->protocol);
}

// The process is the host's: its signals, its children and its proxy variables are not ours.
void BehaveAsGuest(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
}

// Header lines and body chunks in the order of their arrival. The storage is reused.
struct Inbox {
  struct Piece {
    bool is_header;
    size_t size;
  };

  void Add(bool is_header, std::string_view piece) {
    pieces.push_back({is_header, piece.size()});
    bytes.append(piece);
  }
  // The first `count` pieces, of `size` bytes.
  void Drop(size_t count, size_t size) {
    pieces.erase(pieces.begin(), pieces.begin() + static_cast<ptrdiff_t>(count));
    bytes.erase(0, size);
  }

  std::vector<Piece> pieces;
  std::string bytes;
};

}  // namespace

// Whoever calls one of its callbacks holds it, since the channel may be gone afterwards.
struct CCurlHttpChannel::Request {
  std::string url;
  ChannelCallbacks callbacks;
  int32_t id = kNoSlot;  // only while the executor's slot is this request's
  bool refused = false;  // by the executor
  bool dropped = false;  // by its channel
  bool paused = false;   // by its receiver, until Resume
  Inbox inbox;
  uint16_t status = 0;
  std::string body;

  void TakeHeaderLine(std::string_view line) {
    if (line.starts_with("HTTP/")) status = ResponseStatus::Parse(line).code;
    if (callbacks.on_header) callbacks.on_header(line);
  }
};

std::unique_ptr<IHttpChannel> CreateHttpChannel(std::string_view kind,
                                                const HttpCredentials& credentials, AuthMode mode,
                                                std::string_view options) {
  if (kind == "cURL") return std::make_unique<CCurlHttpChannel>(credentials, mode, options);
  if (kind == "CurlContinuous") return std::make_unique<CCurlContinuousChannel>(credentials, mode);
  if (kind == "CurlContinuousEx")
    return std::make_unique<CCurlContinuousChannelEx>(credentials, mode);
  throw std::invalid_argument(std::string(kind) + " is an unknown channel type.");
}

CCurlHttpChannel::CCurlHttpChannel(const HttpCredentials& credentials, AuthMode mode,
                                   std::string_view options)
    : accepted_codes_(ParseAcceptedCodes(options)) {
  CURL* easy = GetHandle();
  BehaveAsGuest(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_.data());
  curl_easy_setopt(easy, CURLOPT_USERNAME, credentials.user.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials.password.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect to FTP would be followed too, to hosts that the resolver is not told of.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, AllowedMethods(mode));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnCurlBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnCurlHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

CCurlHttpChannel::~CCurlHttpChannel() { Cancel(); }

void CCurlHttpChannel::SetOption(int option, int value) {
  if (option != kOptionReuseConnection) return;
  curl_easy_setopt(GetHandle(), CURLOPT_FRESH_CONNECT, value == 0 ? 1L : 0L);
}

void CCurlHttpChannel::SetOption(int option, const std::string& value) {
  if (option == kOptionUser) curl_easy_setopt(GetHandle(), CURLOPT_USERNAME, value.c_str());
  if (option == kOptionPassword) curl_easy_setopt(GetHandle(), CURLOPT_PASSWORD, value.c_str());
}

void CCurlHttpChannel::Start(std::string url, uint32_t connect_timeout_s,
                             uint32_t overall_timeout_s, const PrepareStep& prepare,
                             ChannelCallbacks callbacks) {
  if (request_) return RefuseAsBusy(std::move(callbacks));
  request_ = std::make_shared<Request>(Request{std::move(url), std::move(callbacks)});

  CURL* easy = GetHandle();
  error_text_.front() = '\0';
  if (prepare) prepare(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long{connect_timeout_s});
  if (overall_timeout_s != 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, long{overall_timeout_s});
  curl_easy_setopt(easy, CURLOPT_URL, request_->url.c_str());
  resolver_.BeginTransfer(request_->url);

  const auto completion = [this](int code) {
    request_->id = kNoSlot;  // already free, and open to any request that a callback starts
    return OnComplete(code);
  };
  request_->id = executor_->AddRequest(easy_, completion, [this] { Deliver(); });
  request_->refused = request_->id == kNoSlot;
  if (request_->refused) DeferFailure([this] { OnComplete(kDeferredFailure); });
}

// The refusal goes to the caller that was refused: the request in flight knows nothing of it.
void CCurlHttpChannel::RefuseAsBusy(ChannelCallbacks callbacks) {
  DeferFailure([on_error = std::move(callbacks.on_error),
                empty_text = std::string(ReportsErrorText() ? 0 : 1, '\0')] {
    if (on_error) on_error(kChannelBusy, empty_text);
  });
}

void CCurlHttpChannel::DeferFailure(std::function<void()> report) {
  const auto entry = deferred_failures_.emplace(deferred_failures_.end());
  *entry = delayed_->Schedule(kRefusalDelayMs, [this, entry, report = std::move(report)] {
    deferred_failures_.erase(entry);
    report();
  });
  if (*entry == kNoSlot) deferred_failures_.erase(entry);
}

void CCurlHttpChannel::Cancel() {
  for (const int32_t id : std::exchange(deferred_failures_, {})) delayed_->Cancel(id);
  Reset();
}

void CCurlHttpChannel::Reset() {
  if (!request_) return;
  executor_->CancelRequest(request_->id);
  std::exchange(request_, nullptr)->dropped = true;
}

bool CCurlHttpChannel::IsTransferring() const { return request_ && request_->id != kNoSlot; }

void CCurlHttpChannel::PauseReceiving() {
  if (request_ && IsContinuous()) request_->paused = true;
}

// What the receiver did not take yet goes to it in the executor's next pass.
int CCurlHttpChannel::Resume() {
  if (request_) request_->paused = false;
  if (IsTransferring()) curl_easy_pause(GetHandle(), CURLPAUSE_CONT);
  return 0;
}

size_t CCurlHttpChannel::OnCurlHeader(char* data, size_t size, size_t count, void* self) {
  auto& channel = *static_cast<CCurlHttpChannel*>(self);
  const std::string_view line(data, size * count);
  channel.resolver_.OnHeaderLine(line);
  if (const auto& adjust = channel.request_->callbacks.adjust;
      adjust && ResponseStatus::IsStatusLine(line)) {
    adjust(channel.GetHandle(), ResponseStatus::Parse(line).code);
  }
  channel.request_->inbox.Add(true, line);
  return line.size();
}

size_t CCurlHttpChannel::OnCurlBody(char* data, size_t size, size_t count, void* self) {
  auto& channel = *static_cast<CCurlHttpChannel*>(self);
  const std::string_view chunk(data, size * count);
  if (channel.IsContinuous()) {
    // libcurl keeps the chunk, and hands it over again once the transfer goes on.
    if (channel.request_->paused) return CURL_WRITEFUNC_PAUSE;
    channel.request_->inbox.Add(false, chunk);
  } else {
    channel.request_->body.append(chunk);
  }
  return chunk.size();
}

// A receiver of chunks may pause the transfer: the pieces after its chunk then wait here until
// Resume.
void CCurlHttpChannel::Deliver() {
  if (request_->inbox.pieces.empty() || request_->paused) return;
  const std::shared_ptr<Request> request = request_;
  std::string_view rest = request->inbox.bytes;
  size_t delivered = 0;
  for (const auto [is_header, size] : request->inbox.pieces) {
    const std::string_view piece = rest.substr(0, size);
    rest.remove_prefix(size);
    ++delivered;
    if (is_header) {
      request->TakeHeaderLine(piece);
    } else if (request->callbacks.on_data) {
      request->callbacks.on_data(piece);
    }
    if (request->dropped) return;
    if (request->paused) break;
  }
  request->inbox.Drop(delivered, request->inbox.bytes.size() - rest.size());
}

bool CCurlHttpChannel::OnComplete(int code) {
  const std::shared_ptr<Request> request = request_;
  if (!request) return false;
  const ChannelCallbacks& callbacks = request->callbacks;
  request->body.push_back('\0');

  bool result = false;
  if (code == CURLE_OK && IsSuccess(request->status)) {
    NoteFirstSuccess(request->url);
    result = callbacks.on_data && callbacks.on_data(request->body);
  } else if (callbacks.on_error) {
    if (ReportsErrorText()) request->body = error_text_.data();
    if (code == CURLE_OK) code = request->status;
    // libcurl uses the number of the marker too, for a broken HTTP/2 stream.
    if (code == kDeferredFailure && request->refused) code = kExecutorFull;
    result = callbacks.on_error(static_cast<uint16_t>(code), request->body);
  }
  if (!request->dropped) Reset();
  return result;
}

bool CCurlHttpChannel::IsSuccess(uint16_t status) const {
  return status == 200 || status == 204 ||
         std::find(accepted_codes_.begin(), accepted_codes_.end(), status) != accepted_codes_.end();
}

void CCurlHttpChannel::NoteFirstSuccess(const std::string& url) {
  if (local_ip_.empty()) local_ip_ = GetInfoText(GetHandle(), CURLINFO_LOCAL_IP);
  if (!redirected_) redirected_ = GetInfoText(GetHandle(), CURLINFO_EFFECTIVE_URL) != url;
}

bool CCurlHttpChannel::IsConnectError(uint16_t code) const {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT ||
         code == CURLE_SSL_CONNECT_ERROR;
}

std::shared_ptr<IPutData> CCurlHttpChannel::CreatePutData() {
  return std::make_shared<CCurlPutData>();
}

std::shared_ptr<IPostData> CCurlHttpChannel::CreatePostData() {
  return std::make_shared<CCurlPostData>();
}

std::shared_ptr<IHttpHeaders> CCurlHttpChannel::CreateHeaders(const HeaderLines& lines) {
  return std::make_shared<CCurlHttpHeaders>([this] { return GetHandle(); }, lines);
}

}  // namespace tolvik::ipcam
