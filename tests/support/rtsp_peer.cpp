/*
 * Runs the RTSP server as a child process, steers it with signals and reads its events from its
 * output. The constructor and both forms of Restart share one way to start it, with the port kept
 * and the options sent as one line. Events decodes the output from the beginning at each call, so
 * it keeps no place of its own.
 */
#include "support/rtsp_peer.h"

#include <sys/wait.h>

#include <csignal>
#include <stdexcept>

#include "support/loopback.h"
#include "support/rtsp_peer_wire.h"

namespace tolvik::test {

RtspPeer::RtspPeer(RtspOptions options) { Restart(std::move(options)); }

std::string RtspPeer::Url(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://" + kLoopback + ":" + std::to_string(port()) + std::string(path);
}

void RtspPeer::Kill() {
  server_->Signal(SIGKILL);
  server_->Wait();
}

void RtspPeer::Restart() {
  server_.emplace(std::vector<std::string>{TOLVIK_RTSP_PEER, std::to_string(port())},
                  wire::Encode(options_));
  // The child writes a line both when it listens and when the server fails to start, so either
  // ends the wait.
  WaitUntil([this] { return Contains(server_->Output(), "\n"); });
  if (!server_->Output().starts_with(wire::kListening)) {
    throw std::runtime_error("the RTSP server did not start: " + server_->Errors());
  }
}

void RtspPeer::Restart(RtspOptions options) {
  options_ = std::move(options);
  Restart();
}

void RtspPeer::Freeze() {
  server_->Signal(SIGSTOP);
  // SIGSTOP takes effect some time after the call, so this waits until the child has stopped or
  // exited. WNOWAIT leaves its state for a later wait to collect.
  siginfo_t state{};
  ::waitid(P_PID, server_->pid(), &state, WSTOPPED | WEXITED | WNOWAIT);
}

void RtspPeer::Resume() { server_->Signal(SIGCONT); }

std::vector<RtspEvent> RtspPeer::Events(RtspEvent::Kind kind) const {
  const std::string output = server_->Output();
  std::vector<RtspEvent> events;
  std::string_view rest = std::string_view(output).substr(wire::kListening.size());
  // A last line without its newline is still being written, and is left for a later call.
  while (Contains(rest, "\n")) {
    auto event = wire::Decode<RtspEvent>(TakeUntil(rest, '\n'));
    if (event.kind == kind) events.push_back(std::move(event));
  }
  return events;
}

std::vector<RtspEvent> RtspPeer::Requests(std::string_view method) const {
  std::vector<RtspEvent> requests = Events(RtspEvent::kRequest);
  if (!method.empty()) {
    std::erase_if(requests, [&](const RtspEvent& request) { return request.method != method; });
  }
  return requests;
}

}  // namespace tolvik::test
