// Sockets on 127.0.0.1, and loops that wait for something on the real clock with a limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "util/fd_set.h"
#include "util/unique_fd.h"

namespace tolvik::test {

inline constexpr const char* kLoopback = "127.0.0.1";

// Limits are generous: they are reached only by a test that fails, or on a very busy machine.
inline constexpr std::chrono::seconds kPatience{30};

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// Runs passes as the plug-in's loop does until `done`, which is asked before each of them.
bool RunPassesUntil(const std::function<int(FdSets&)>& prepare,
                    const std::function<void(const FdSets&)>& process,
                    const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);

// A TCP listener on a port that the system hands out.
class Listener {
 public:
  Listener();

  uint16_t port() const { return port_; }
  int fd() const { return socket_.get(); }

  // A connection that is waiting, or none.
  UniqueFd Accept();

 private:
  UniqueFd socket_;
  uint16_t port_ = 0;
};

uint16_t LocalPort(int socket);
// What has arrived so far. Never waits.
std::string ReceiveAvailable(int socket);
// False when the peer is gone.
bool SendAll(int socket, std::string_view bytes);
// Closes with a reset in place of the orderly end.
void ResetConnection(UniqueFd& socket);

size_t CountOpenDescriptors();
// To the most that this process may have.
void RaiseDescriptorLimit();
// While the result lives, every new descriptor is at least `limit`, as in a busy host.
std::vector<UniqueFd> OccupyDescriptorsBelow(int limit);

}  // namespace tolvik::test
