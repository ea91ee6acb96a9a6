// Non-blocking IPv4 sockets for the camera's own protocols. Failures go to the host's log.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>

#include "util/unique_fd.h"

namespace tolvik {

enum class SocketType { kUdp, kTcp };

// Blocks when `host` is a name.
std::optional<sockaddr_in> Resolve(const std::string& host, uint16_t port, SocketType type);
// The same, for a caller that has a use for a name that does not resolve: it logs nothing.
std::optional<sockaddr_in> TryResolve(const std::string& host, uint16_t port, SocketType type);

// Resolves `host` and for TCP starts to connect: once the socket is writable, GetSocketError tells
// how that ended. `address` receives what was resolved.
UniqueFd CreateSocket(const std::string& host, uint16_t port, SocketType type,
                      sockaddr_in* address = nullptr);

// The same, but not connected: bound to `local_port` on every address and, for TCP, listening.
UniqueFd CreateBoundSocket(const std::string& host, uint16_t port, uint16_t local_port,
                           SocketType type, sockaddr_in* address = nullptr);

// The address in dotted form.
std::string FormatAddress(const sockaddr_in& address);
// That of our end of a connection; empty when it cannot be read.
std::string GetLocalAddress(int socket);

// The socket's pending error, or -1 when that cannot be read.
int GetSocketError(int socket);
// Closes the socket now and returns close's result.
int CloseSocket(UniqueFd& socket);
int GetLastSocketError();

}  // namespace tolvik
