/*
 * One thread serves the listener and the clients in passes: it waits in select, answers requests,
 * retries what a socket refused, and sends the frames that are due. Which frame is due follows
 * from the time since the start, not from a count, so a late pass catches up by itself. A client
 * whose socket fails or closes is removed in the same pass.
 */
#include "support/replay/replay_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <numbers>

#include "support/replay/rtsp_dialogue.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;

// The kernel doubles it: about a second of a 4 Mbit/s stream.
constexpr int kSendBufferSize = 256 * 1024;

}  // namespace

struct ReplayServer::Client {
  // Keeps what the socket does not take. False when the client is gone.
  bool Send(std::string_view bytes) {
    // Older bytes go first. The view then points into unsent, so the rest is copied to a new
    // string before unsent is replaced.
    if (!unsent.empty()) bytes = unsent.append(bytes);
    if (bytes.empty()) return true;
    const ssize_t sent =
        ::send(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno != EAGAIN) return false;
    unsent = std::string(bytes.substr(std::max<ssize_t>(sent, 0)));
    return true;
  }

  UniqueFd socket;
  RtspDialogue dialogue;
  std::string unsent;
  std::optional<uint32_t> next_frame;
  uint16_t sequence = 0;
};

ReplayServer::ReplayServer(const Clip& clip)
    : clip_(clip), packets_(clip), thread_([this](const std::stop_token& stop) {
        while (!stop.stop_requested()) RunPass();
      }) {}

// thread_ is the last member, so it is stopped and joined before the sockets and clients that
// RunPass uses are gone.
ReplayServer::~ReplayServer() = default;

void ReplayServer::RunPass() {
  int highest = listener_.fd();
  sets_.Clear();
  sets_.read.Add(listener_.fd());
  for (const Client& client : clients_) {
    sets_.read.Add(client.socket.get());
    highest = std::max(highest, client.socket.get());
  }
  // No descriptor tells when a frame is due, so the timeout keeps the passes coming.
  sets_.Select(highest + 1, 1ms);

  const MonotonicTime now = MonotonicNow();
  clients_.remove_if([&](Client& client) {
    if (sets_.read.Contains(client.socket.get()) && !Receive(client)) return true;
    // The empty Send retries old bytes first, which may make room for a frame that is due now.
    return !client.Send({}) || !SendDueFrames(client, now);
  });
  if (sets_.read.Contains(listener_.fd())) AcceptClients();
}

void ReplayServer::AcceptClients() {
  while (UniqueFd socket = listener_.Accept()) {
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferSize, sizeof kSendBufferSize);
    clients_.push_back({std::move(socket), RtspDialogue(clip_)});
  }
}

bool ReplayServer::Receive(Client& client) {
  const std::string received = ReceiveAvailable(client.socket.get());
  return !received.empty() && client.Send(client.dialogue.Answer(received));
}

bool ReplayServer::SendDueFrames(Client& client, MonotonicTime now) {
  const std::optional<uint32_t> camera = client.dialogue.playing();
  if (!camera) return true;

  const uint32_t current = CurrentFrame(*camera, now);
  if (!client.next_frame) {
    client.next_frame = current + 1;
    while (!clip_.picture(*client.next_frame).key) ++*client.next_frame;
  }
  for (uint32_t& number = *client.next_frame; number <= current; ++number) {
    // The number moves on but the RTP sequence does not, so only the stamps show the gap.
    if (!client.unsent.empty()) continue;  // no room: the frame is dropped
    if (!client.Send(packets_.Frame({*camera, number}, client.sequence))) return false;
  }
  return true;
}

// Multiples of the golden ratio spread any number of cameras evenly over the clip.
uint32_t ReplayServer::CurrentFrame(uint32_t camera, MonotonicTime now) const {
  // With 100 pictures, camera 1 starts at frame 161 and camera 2 at 323, which are pictures 61 and
  // 23.
  const double lead = camera * std::numbers::phi * clip_.pictures().size();
  return static_cast<uint32_t>(lead + (now - start_) / (1.0 * kReplayFrameTime));
}

}  // namespace tolvik::test
