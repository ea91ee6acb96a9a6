/*
 * Waits for conditions on the steady clock and handles TCP sockets on the loopback address. Both
 * waiting functions are built on Repeat and differ in the step between two checks: a short sleep,
 * or one select pass over the descriptors that `prepare` put into the sets.
 */
#include "support/loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <filesystem>
#include <system_error>
#include <thread>

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;

// `done` is asked before the clock, so a condition that already holds succeeds even with a limit
// of zero. A step is not cut short, so the wait can outlast the limit by one step.
bool Repeat(const std::function<void()>& step, const std::function<bool()>& done,
            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    step();
  }
  return true;
}

// Reads errno, so nothing may run between the call that failed and this check.
void Require(bool success, const char* what) {
  if (!success) throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return Repeat([] { std::this_thread::sleep_for(5ms); }, done, limit);
}

bool RunPassesUntil(const std::function<int(FdSets&)>& prepare,
                    const std::function<void(const FdSets&)>& process,
                    const std::function<bool()>& done, std::chrono::milliseconds limit) {
  FdSets sets;
  const auto pass = [&] {
    sets.Clear();
    const int highest = prepare(sets);
    const int ready = sets.Select(highest + 1, 2ms);
    // A signal can interrupt select and leave the sets undefined, so that pass skips `process` and
    // the next one fills them again. A timeout is different: `process` runs with nothing ready.
    Require(ready >= 0 || errno == EINTR, "select");
    if (ready >= 0) process(sets);
  };
  return Repeat(pass, done, limit);
}

Listener::Listener() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
  // The port stays 0, which lets the system choose one; LocalPort can read it only after bind.
  const sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  Require(::bind(fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
  Require(::listen(fd(), SOMAXCONN) == 0, "listen");
  port_ = LocalPort(fd());
}

// The listener does not block, so with nobody waiting this returns at once. On Linux the accepted
// socket does not inherit that and blocks.
UniqueFd Listener::Accept() { return UniqueFd(::accept4(fd(), nullptr, nullptr, SOCK_CLOEXEC)); }

uint16_t LocalPort(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  Require(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0, "getsockname");
  return ntohs(address.sin_port);
}

std::string ReceiveAvailable(int socket) {
  std::string received;
  char block[4096];
  // No data, an orderly end and an error all end the loop alike, so an empty result does not tell
  // them apart.
  for (ssize_t count; (count = ::recv(socket, block, sizeof block, MSG_DONTWAIT)) > 0;) {
    received.append(block, count);
  }
  return received;
}

bool SendAll(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // A send may take only part of the bytes. MSG_NOSIGNAL turns a vanished peer into an error,
    // where SIGPIPE would end the process.
    const ssize_t count = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) return false;
    bytes.remove_prefix(count);
  }
  return true;
}

void ResetConnection(UniqueFd& socket) {
  // A linger time of zero makes the close send a reset, so it must be set before the descriptor is
  // closed.
  const linger at_once{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  socket.Reset();
}

size_t CountOpenDescriptors() {
  // The iterator's own descriptor is counted too, so compare two counts with each other.
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
}

void RaiseDescriptorLimit() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

std::vector<UniqueFd> OccupyDescriptorsBelow(int limit) {
  RaiseDescriptorLimit();
  std::vector<UniqueFd> held;
  // The system hands out the lowest free number, so once one of at least limit - 1 comes, every
  // lower one is taken. A limit of 1024 goes on until 1023 or higher.
  while (held.empty() || held.back().get() < limit - 1) {
    held.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Require(static_cast<bool>(held.back()), "open");
  }
  return held;
}

}  // namespace tolvik::test
