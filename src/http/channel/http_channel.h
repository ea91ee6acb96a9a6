// A channel carries one HTTP request at a time, and tells how it goes through callbacks.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/channel/request_data.h"

namespace tolvik {

struct HttpCredentials {
  std::string user;
  std::string password;

  bool operator==(const HttpCredentials&) const = default;
  void swap(HttpCredentials& other) noexcept {
    user.swap(other.user);
    password.swap(other.password);
  }
};

}  // namespace tolvik

namespace tolvik::ipcam {

enum class AuthMode : uint32_t { kBasic = 1, kDigest = 2, kAny = 3 };

// The numbers of SetOption. Others are ignored.
inline constexpr int kOptionReuseConnection = 0;
inline constexpr int kOptionUser = 1;
inline constexpr int kOptionPassword = 2;

// The channel's own codes, beside those of libcurl and the statuses of HTTP.
inline constexpr uint16_t kDeferredFailure = 92;  // for OnComplete, which reports kExecutorFull
inline constexpr uint16_t kChannelBusy = 93;
inline constexpr uint16_t kExecutorFull = 94;

// How long after Start those two are reported.
inline constexpr uint32_t kRefusalDelayMs = 10'000;

// Sets further options on the easy handle, where they stay for later requests.
using PrepareStep = std::function<void(CURL* easy)>;

// Each may be empty. They run inside one of the two executors but never inside libcurl, and may
// cancel or destroy any channel, their own too. The result of the one that ends a request becomes
// that of the executor's Perform.
struct ChannelCallbacks {
  std::function<bool(std::string_view line)> on_header;
  std::function<bool(std::string_view data)> on_data;
  // The code is libcurl's, the channel's, or a status that is no success (0 when none came).
  std::function<bool(uint16_t code, std::string_view text)> on_error;

  // The exception: this one runs inside libcurl, at each status line, and may only set options for
  // the rest of that response.
  std::function<void(CURL* easy, uint16_t status)> adjust;
};

class IHttpChannel {
 public:
  virtual ~IHttpChannel() = default;

  virtual void SetOption(int option, int value) = 0;
  virtual void SetOption(int option, const std::string& value) = 0;

  // An overall time-out of 0 keeps that of the request before; at first there is none. The channel
  // is busy until the last callback of a request has returned.
  virtual void Start(std::string url, uint32_t connect_timeout_s, uint32_t overall_timeout_s,
                     const PrepareStep& prepare, ChannelCallbacks callbacks) = 0;
  // After this no callback given so far runs, not even for a refusal.
  virtual void Cancel() = 0;
  // False when idle, and inside the callback that ends a request.
  virtual bool IsTransferring() const = 0;

  // What a read function returns to pause the transfer, until Resume.
  virtual uint32_t GetPauseCode() const = 0;
  virtual int Resume() = 0;
  // For a receiver of chunks that can keep no more for now, from inside on_data: no further chunk
  // comes until Resume. Meanwhile what libcurl had already read waits in the channel, and the rest
  // in the connection; a transfer that ends meanwhile takes what waits in the channel with it.
  virtual void PauseReceiving() = 0;

  // These two tell of the first request that succeeded.
  virtual const std::string& GetLocalIp() const = 0;
  virtual bool WasRedirected() const = 0;
  virtual bool IsConnectError(uint16_t code) const = 0;

  virtual std::shared_ptr<IPutData> CreatePutData() = 0;
  virtual std::shared_ptr<IPostData> CreatePostData() = 0;
  // For this channel only.
  virtual std::shared_ptr<IHttpHeaders> CreateHeaders(const HeaderLines& lines) = 0;

  // Ends the request with libcurl's result code, or with kDeferredFailure.
  virtual bool OnComplete(int code) = 0;
};

// Kinds:
//   "cURL"              hands over the whole body at the end, with a zero byte appended. Each
//                       "AcceptHttpCode=<status>" in `options` is a success beside 200 and 204.
//   "CurlContinuous"    hands over the chunks as they come, and after a success a lone zero byte.
//   "CurlContinuousEx"  the same, and an error comes with libcurl's text in place of the body.
// Throws std::invalid_argument for any other.
std::unique_ptr<IHttpChannel> CreateHttpChannel(std::string_view kind,
                                                const HttpCredentials& credentials, AuthMode mode,
                                                std::string_view options);

}  // namespace tolvik::ipcam
