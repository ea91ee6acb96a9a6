#include "http/tunnel/post_leg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "http/channel/response_status.h"
#include "http/tunnel/get_leg.h"
#include "transport/link/base_transport.h"

namespace tolvik::ipcam {

CRtspOverHttpPostChannel::CRtspOverHttpPostChannel(std::string url,
                                                   const HttpCredentials& credentials,
                                                   AuthMode mode, StatusPredicate is_accepted,
                                                   const PostPrepareStep& prepare)
    : is_accepted_(std::move(is_accepted)),
      channel_(CreateHttpChannel("CurlContinuousEx", credentials, mode, "")) {
  post_data_ = channel_->CreatePostData();
  post_data_->SetReadCallback(&ReadCallback, this);
  post_data_->SetSeekCallback(&SeekCallback, this);

  const auto on_setup = [&](CURL* easy) {
    if (prepare) prepare(easy, *post_data_);
    CurlPreparePostStream(easy, post_data_);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
  };
  channel_->Start(std::move(url), kTunnelConnectTimeoutS, 0, on_setup,
                  {.on_header = [this](auto line) { return OnHeaderLine(line); },
                   .on_error = [this](auto, auto) { return OnFinished(); }});
}

bool CRtspOverHttpPostChannel::Send(std::string chunk) {
  if (chunk.empty()) return false;  // a read of no bytes would end the body
  // A camera may stream on for months after it has closed the POST or stopped reading it.
  if (sent_.size + unsent_size_ + chunk.size() > transport::kMaxUnsent) ForgetSent();
  if (unsent_size_ + chunk.size() > transport::kMaxUnsent) return false;
  unsent_size_ += chunk.size();
  queue_.push_back(std::move(chunk));
  channel_->Resume();
  return true;
}

size_t CRtspOverHttpPostChannel::ReadCallback(char* destination, size_t size, size_t count,
                                              void* self) {
  auto& leg = *static_cast<CRtspOverHttpPostChannel*>(self);
  const std::string_view pending = leg.PeekPending(size * count);
  if (pending.empty()) return CURL_READFUNC_PAUSE;
  std::copy(pending.begin(), pending.end(), destination);
  leg.ConsumePending(pending.size());
  return pending.size();
}

// libcurl asks to rewind to the start before it repeats the request after a challenge or a
// redirect. Saying that it did without doing so would lose the camera's first request.
int CRtspOverHttpPostChannel::SeekCallback(void* self, curl_off_t offset, int origin) {
  auto& leg = *static_cast<CRtspOverHttpPostChannel*>(self);
  return offset == 0 && origin == SEEK_SET && leg.Rewind() ? CURL_SEEKFUNC_OK
                                                           : CURL_SEEKFUNC_CANTSEEK;
}

bool CRtspOverHttpPostChannel::Rewind() {
  if (!sent_.kept) return false;
  unsent_size_ += sent_.size;
  sent_ = {};
  read_position_ = 0;
  return true;
}

void CRtspOverHttpPostChannel::ForgetSent() {
  if (!sent_.kept) return;
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(sent_.chunks));
  sent_ = {.kept = false};
}

std::string_view CRtspOverHttpPostChannel::PeekPending(size_t limit) {
  if (sent_.chunks == queue_.size()) return {};
  state_ = State::kReady;
  return std::string_view(queue_[sent_.chunks]).substr(read_position_, limit);
}

void CRtspOverHttpPostChannel::ConsumePending(size_t count) {
  unsent_size_ -= count;
  read_position_ += count;
  if (sent_.kept) sent_.size += count;
  if (read_position_ < queue_[sent_.chunks].size()) return;
  read_position_ = 0;
  if (sent_.kept) {
    ++sent_.chunks;
  } else {
    queue_.pop_front();
  }
}

bool CRtspOverHttpPostChannel::OnHeaderLine(std::string_view line) {
  if (is_accepted_ && is_accepted_(line)) {
    state_ = State::kReady;
    ForgetSent();
  }
  // After a challenge libcurl ends this request and repeats it, but not while the upload is paused.
  if (ResponseStatus::IsStatusLine(line)) channel_->Resume();
  return false;
}

bool CRtspOverHttpPostChannel::OnFinished() {
  state_ = State::kFinished;
  queue_.clear();
  sent_ = {.kept = false};
  unsent_size_ = 0;
  read_position_ = 0;
  return false;
}

}  // namespace tolvik::ipcam
