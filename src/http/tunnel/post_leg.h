// The tunnel's way up: one POST that stays open, whose body is all that the client sends. It
// reports nothing: when it ends, the session runs into its time-outs.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/channel/http_channel.h"

namespace tolvik::ipcam {

class CRtspOverHttpPostChannel {
 public:
  using StatusPredicate = std::function<bool(std::string_view header_line)>;
  using PostPrepareStep = std::function<void(CURL* easy, IPostData& data)>;

  // Starts the request, which pauses whenever there is nothing to send.
  CRtspOverHttpPostChannel(std::string url, const HttpCredentials& credentials, AuthMode mode,
                           StatusPredicate is_accepted, const PostPrepareStep& prepare);
  CRtspOverHttpPostChannel(const CRtspOverHttpPostChannel&) = delete;
  CRtspOverHttpPostChannel& operator=(const CRtspOverHttpPostChannel&) = delete;

  // Chunks go out whole and in order. False for one that is not queued.
  bool Send(std::string chunk);
  // The camera has taken what was sent, so no challenge will ask for it again.
  void ForgetSent();

  // Whether data has been taken or the request accepted, and whether the transfer has ended.
  bool ready() const { return state_ == State::kReady; }
  bool finished() const { return state_ == State::kFinished; }

 private:
  enum class State { kStarting, kReady, kFinished };

  static size_t ReadCallback(char* destination, size_t size, size_t count, void* self);
  static int SeekCallback(void* self, curl_off_t offset, int origin);

  std::string_view PeekPending(size_t limit);
  void ConsumePending(size_t count);
  bool Rewind();
  bool OnHeaderLine(std::string_view line);
  bool OnFinished();

  // What was sent since the request began. libcurl repeats it with the login when the camera
  // challenges the POST, so it is kept until the camera has shown that it took it.
  struct Sent {
    size_t chunks = 0;  // at the front of the queue
    size_t size = 0;    // with what has gone of the next chunk
    bool kept = true;
  };

  const StatusPredicate is_accepted_;
  std::deque<std::string> queue_;
  Sent sent_;
  size_t unsent_size_ = 0;
  size_t read_position_ = 0;  // in the first chunk not wholly sent
  State state_ = State::kStarting;
  std::shared_ptr<IPostData> post_data_;
  const std::unique_ptr<IHttpChannel> channel_;  // last: its transfer ends before what it uses goes
};

}  // namespace tolvik::ipcam
