#include "system/faulty_port.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

namespace tolvik::test {
namespace {

constexpr size_t kFloodBlockSize = 64 * 1024;
constexpr int kMessagesBeforeBreak = 3;

std::string FloodBlock(Protocol& protocol) {
  std::string block;
  while (block.size() < kFloodBlockSize) block += protocol.NextMessage();
  return block;
}

std::string BrokenOffMessages(Protocol& protocol) {
  std::string bytes;
  for (int i = 0; i < kMessagesBeforeBreak; ++i) bytes += protocol.NextMessage();
  const std::string last = protocol.NextMessage();
  return bytes + last.substr(0, last.size() / 2);
}

}  // namespace

FaultyPort::FaultyPort(Misdeed misdeed, ProtocolFactory make_protocol)
    : misdeed_(misdeed), thread_([this, make_protocol](std::stop_token stop) {
        stop_ = stop;
        while (Await(listener_.fd(), POLLIN)) {
          if (UniqueFd socket = listener_.Accept()) Serve(std::move(socket), *make_protocol());
        }
      }) {}

void FaultyPort::Serve(UniqueFd socket, Protocol& protocol) {
  const int fd = socket.get();
  while (!protocol.ready()) {
    if (!Await(fd, POLLIN) || !Send(fd, protocol.Answer(ReceiveAvailable(fd)))) return;
  }
  ++victims_;

  switch (misdeed_) {
    case Misdeed::kFlood:
      while (Send(fd, FloodBlock(protocol))) {
      }
      break;
    case Misdeed::kStall:
      Send(fd, BrokenOffMessages(protocol));
      Await(fd, 0);
      break;
    case Misdeed::kReset:
      Send(fd, BrokenOffMessages(protocol));
      ResetConnection(socket);
      break;
    case Misdeed::kJunk:
      while (Send(fd, Spoil(protocol.NextMessage()))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      break;
  }
}

// Pure noise would be turned away at the first byte; this gets further in.
std::string FaultyPort::Spoil(std::string message) {
  const auto noise = [this] { return static_cast<char>(random_()); };
  const size_t start = random_() % message.size();
  std::generate_n(&message[start], std::min<size_t>(random_() % 8, message.size() - start), noise);
  if (random_() % 16 == 0) std::generate_n(std::back_inserter(message), random_() % 4096, noise);
  return message;
}

bool FaultyPort::Send(int socket, std::string_view bytes) const {
  while (!bytes.empty() && Await(socket, POLLOUT)) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    bytes.remove_prefix(std::max<ssize_t>(sent, 0));
  }
  return bytes.empty();
}

bool FaultyPort::Await(int socket, short events) const {
  pollfd watched{socket, static_cast<short>(events | POLLRDHUP)};
  while (!stop_.stop_requested()) {
    if (::poll(&watched, 1, 10) > 0) return (watched.revents & ~events) == 0;
  }
  return false;
}

}  // namespace tolvik::test
