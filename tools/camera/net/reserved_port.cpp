/*
 * Holds a port by binding a socket that never listens, and makes listeners as further sockets on
 * the same number. Both kinds set SO_REUSEADDR before they bind, without which the second bind
 * would fail. Failures become exceptions that name the port.
 */
#include "tools/camera/net/reserved_port.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <system_error>

namespace tolvik::sim {
namespace {

void Require(bool success, uint16_t port) {
  if (success) return;
  // Saved first, because building the message could change errno.
  const int error = errno;
  throw std::system_error(error, std::generic_category(), "port " + std::to_string(port));
}

UniqueFd Bind(uint16_t port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int on = 1;
  Require(::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0, port);
  const sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  Require(::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0,
          port);
  return socket;
}

}  // namespace

ReservedPort::ReservedPort(uint16_t port) : holder_(Bind(port)) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // When 0 was asked for, only the bound socket knows which number the system chose.
  Require(::getsockname(holder_.get(), reinterpret_cast<sockaddr*>(&address), &size) == 0, port);
  number_ = ntohs(address.sin_port);
}

UniqueFd ReservedPort::Listen() const {
  UniqueFd socket = Bind(number_);
  Require(::listen(socket.get(), SOMAXCONN) == 0, number_);
  return socket;
}

}  // namespace tolvik::sim
