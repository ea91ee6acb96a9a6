#include "http/curl/multi.h"

#include <sys/timerfd.h>

#include <algorithm>

namespace tolvik::ipcam {

CurlMulti::CurlMulti()
    : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)),
      handle_(curl_multi_init()) {
  curl_multi_setopt(handle_.get(), CURLMOPT_SOCKETFUNCTION, &OnSocket);
  curl_multi_setopt(handle_.get(), CURLMOPT_SOCKETDATA, this);
  // Each transfer has a connection to itself, so that a stream cannot stall along with another.
  curl_multi_setopt(handle_.get(), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
}

int CurlMulti::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
  auto& watched = static_cast<CurlMulti*>(self)->watched_;
  if (what == CURL_POLL_REMOVE || what == CURL_POLL_NONE) {
    watched.erase(socket);
  } else {
    watched[socket] = (what & CURL_POLL_IN ? POLLIN : 0) | (what & CURL_POLL_OUT ? POLLOUT : 0);
  }
  return 0;
}

void CurlMulti::BeginRounds() {
  round_.clear();
  for (const auto& [socket, events] : watched_) round_.push_back({.fd = socket});
}

bool CurlMulti::RunRound() {
  for (pollfd& entry : round_) {
    const auto watch = watched_.find(entry.fd);
    entry = watch == watched_.end() ? pollfd{.fd = -1} : pollfd{entry.fd, watch->second};
  }
  ::poll(round_.data(), round_.size(), 0);
  std::erase_if(round_, [](const pollfd& entry) { return entry.revents == 0; });

  for (const pollfd& entry : round_) {
    if (!Act(entry.fd)) return false;
  }
  // New and resumed transfers, and bytes that wait inside libcurl, show as a timer that is due.
  if (MillisecondsToTimer() == 0) return Act(CURL_SOCKET_TIMEOUT);
  return !round_.empty();
}

bool CurlMulti::Act(curl_socket_t socket) {
  // With no events named libcurl looks for itself: an earlier action may have reused the number.
  int running = 0;
  return curl_multi_socket_action(handle_.get(), socket, 0, &running) == CURLM_OK;
}

long CurlMulti::MillisecondsToTimer() {
  long milliseconds = -1;
  curl_multi_timeout(handle_.get(), &milliseconds);
  return milliseconds;
}

std::optional<CurlMulti::Finished> CurlMulti::NextFinished() {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(handle_.get(), &left)) {
    if (message->msg == CURLMSG_DONE) return Finished{message->easy_handle, message->data.result};
  }
  return std::nullopt;
}

int CurlMulti::PrepareFdSets(FdSets& sets) {
  // Setting the timer also takes back an earlier expiry. A time of zero stops it, hence the 1 ns.
  itimerspec due{};
  if (const long wait = MillisecondsToTimer(); wait >= 0) {
    due.it_value = {.tv_sec = wait / 1000, .tv_nsec = wait % 1000 * 1'000'000 + 1};
  }
  ::timerfd_settime(timer_.get(), 0, &due, nullptr);
  sets.read.Add(timer_.get());

  int highest = timer_.get();
  for (const auto& [socket, events] : watched_) {
    if (events & POLLIN) sets.read.Add(socket);
    if (events & POLLOUT) sets.write.Add(socket);
    highest = std::max(highest, socket);
  }
  return highest;
}

}  // namespace tolvik::ipcam
