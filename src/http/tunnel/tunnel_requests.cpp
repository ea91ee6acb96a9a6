// What the two requests of the tunnel look like on the wire.

#include "http/channel/response_status.h"
#include "http/tunnel/curl_transport.h"
#include "util/concat.h"

namespace tolvik::transport {
namespace {

constexpr long kReceiveBufferSize = 120'000;

// What libcurl may upload in all. The camera is told 32767, and reads on past that.
constexpr uint32_t kPostTotalSize = 9'995'999;

// A line with nothing after the colon keeps libcurl from sending its own of that name.
void UseHttp10(CURL* easy, ipcam::HeaderLines& lines) {
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
  lines.insert(lines.begin(), "Host:");
}

}  // namespace

void CurlTransport::SetupGetRequest(CURL* easy) {
  error_text_.front() = '\0';
  curl_easy_setopt(easy, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_.data());
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  SetupConnection(easy);

  status_200_aliases_ = ipcam::MakeCurlList({"RTSP/1.0 200 OK"});
  curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, status_200_aliases_.get());

  ipcam::HeaderLines lines = {
      "User-Agent: " + options().Find("user_agent").value_or(kTunnelUserAgent),
      "CSeq: 1",
      "x-sessioncookie: " + cookie_,
      "Accept: application/x-rtsp-tunnelled",
      "Pragma: no-cache",
      "Cache-Control: no-cache",
  };
  if (WantsHttp10() && !secure_) UseHttp10(easy, lines);
  get_headers_ = ipcam::MakeCurlList(lines);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, get_headers_.get());
}

// The leg's channel has the login method that the GET learned, and the connect time-out.
void CurlTransport::SetupPostRequest(CURL* easy, ipcam::IPostData& data) const {
  SetupConnection(easy);
  // The body runs on past the length that the POST announces. HTTP/2 takes DATA beyond it for a
  // malformed request and ends the stream (RFC 9113 section 8.1.1), where HTTP/1.1 leaves the
  // rest of the connection to the camera.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
  ipcam::HeaderLines lines = {
      "Accept:",
      "CSeq: 1",
      "Expect:",
      Concat("User-Agent: ", kTunnelUserAgent),
      "x-sessioncookie: " + cookie_,
      "Content-Type: application/x-rtsp-tunnelled",
      "Pragma: no-cache",
      "Cache-Control: no-cache",
      "Content-Length: 32767",
      "Expires: Sun, 9 Jan 1972 00:00:00 GMT",
  };
  if (WantsHttp10()) UseHttp10(easy, lines);
  data.SetHeaders(lines, kPostTotalSize);
}

void CurlTransport::SetupConnection(CURL* easy) const {
  // An HTTP/2 connection would outlive its tunnel, and the next would get it even if it is dead.
  curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (!secure_) {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1});
    return;
  }
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "Velmar Technologies");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_2TLS});
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify_tls_ ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify_tls_ ? 2L : 0L);
}

bool CurlTransport::IsStatus200(std::string_view line) {
  return ipcam::ResponseStatus::Parse(line).code == 200;
}

}  // namespace tolvik::transport
