#include "host/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "host/log.h"
#include "util/text.h"

namespace tolvik {
namespace {

constexpr int kListenBacklog = 5;

int NativeType(SocketType type) { return type == SocketType::kTcp ? SOCK_STREAM : SOCK_DGRAM; }

// `error` receives getaddrinfo's code when there is no address.
std::optional<sockaddr_in> LookUp(const std::string& host, uint16_t port, SocketType type,
                                  int& error) {
  const addrinfo hints{.ai_family = AF_INET, .ai_socktype = NativeType(type)};
  addrinfo* results = nullptr;
  error = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &results);
  if (error != 0) return std::nullopt;
  sockaddr_in address{};
  std::memcpy(&address, results->ai_addr, sizeof address);
  ::freeaddrinfo(results);
  return address;
}

UniqueFd OpenSocket(const std::string& host, uint16_t port, SocketType type, sockaddr_in& peer) {
  const std::optional<sockaddr_in> resolved = Resolve(host, port, type);
  if (!resolved) return {};
  UniqueFd socket(::socket(AF_INET, NativeType(type) | SOCK_CLOEXEC, 0));
  if (!socket) {
    Log(LogLevel::kError, "%s create socket error %d", AddressWithoutLogin(host), errno);
    return {};
  }
  if (::fcntl(socket.get(), F_SETFL, O_NONBLOCK) != 0) {
    Log(LogLevel::kError, "%s enable non-blocking sockets error %d", AddressWithoutLogin(host),
        errno);
  }
  peer = *resolved;
  return socket;
}

}  // namespace

std::optional<sockaddr_in> Resolve(const std::string& host, uint16_t port, SocketType type) {
  int error = 0;
  const std::optional<sockaddr_in> address = LookUp(host, port, type, error);
  if (!address) {
    Log(LogLevel::kError, "%s getaddrinfo() error %d", AddressWithoutLogin(host), error);
  }
  return address;
}

std::optional<sockaddr_in> TryResolve(const std::string& host, uint16_t port, SocketType type) {
  int error = 0;
  return LookUp(host, port, type, error);
}

UniqueFd CreateSocket(const std::string& host, uint16_t port, SocketType type,
                      sockaddr_in* address) {
  sockaddr_in own_address{};
  sockaddr_in& peer = address ? *address : own_address;
  UniqueFd socket = OpenSocket(host, port, type, peer);
  if (socket && type == SocketType::kTcp &&
      ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 &&
      errno != EAGAIN && errno != EINPROGRESS) {
    Log(LogLevel::kError, "%s connect socket error %d", AddressWithoutLogin(host), errno);
    return {};
  }
  return socket;
}

UniqueFd CreateBoundSocket(const std::string& host, uint16_t port, uint16_t local_port,
                           SocketType type, sockaddr_in* address) {
  sockaddr_in own_address{};
  UniqueFd socket = OpenSocket(host, port, type, address ? *address : own_address);
  if (!socket) return {};

  const sockaddr_in local{.sin_family = AF_INET, .sin_port = htons(local_port)};
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    Log(LogLevel::kError, "%s bind socket port %d error %d", AddressWithoutLogin(host), local_port,
        errno);
    return {};
  }
  if (type == SocketType::kTcp && ::listen(socket.get(), kListenBacklog) != 0) {
    Log(LogLevel::kError, "%s listen socket port %d error %d", AddressWithoutLogin(host),
        local_port, errno);
    return {};
  }
  return socket;
}

std::string FormatAddress(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN];
  return ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
}

std::string GetLocalAddress(int socket) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return "";
  return FormatAddress(address);
}

int GetSocketError(int socket) {
  int error = 0;
  socklen_t size = sizeof error;
  return ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : -1;
}

int CloseSocket(UniqueFd& socket) { return ::close(socket.Release()); }

int GetLastSocketError() { return errno; }

}  // namespace tolvik
