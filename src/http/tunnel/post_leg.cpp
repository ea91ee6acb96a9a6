#include "http/tunnel/post_leg.h"

#include <algorithm>
#include <utility>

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
  };
  channel_->Start(std::move(url), kTunnelConnectTimeoutS, 0, on_setup,
                  {.on_header = [this](auto line) { return OnHeaderLine(line); },
                   .on_error = [this](auto, auto) { return OnFinished(); }});
}

bool CRtspOverHttpPostChannel::Send(std::string chunk) {
  if (chunk.empty()) return false;  // a read of no bytes would end the body
  // A camera may stream on for months after it has closed the POST or stopped reading it.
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

// libcurl asks to rewind before it repeats the request after a challenge. The queue just goes on.
int CRtspOverHttpPostChannel::SeekCallback(void*, curl_off_t, int) { return CURL_SEEKFUNC_OK; }

std::string_view CRtspOverHttpPostChannel::PeekPending(size_t limit) {
  if (queue_.empty()) return {};
  state_ = State::kReady;
  return std::string_view(queue_.front()).substr(read_position_, limit);
}

void CRtspOverHttpPostChannel::ConsumePending(size_t count) {
  unsent_size_ -= count;
  read_position_ += count;
  if (read_position_ < queue_.front().size()) return;
  queue_.pop_front();
  read_position_ = 0;
}

bool CRtspOverHttpPostChannel::OnHeaderLine(std::string_view line) {
  if (is_accepted_ && is_accepted_(line)) state_ = State::kReady;
  return false;
}

bool CRtspOverHttpPostChannel::OnFinished() {
  state_ = State::kFinished;
  queue_.clear();
  unsent_size_ = 0;
  read_position_ = 0;
  return false;
}

}  // namespace tolvik::ipcam
