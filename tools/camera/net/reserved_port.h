// A TCP port on 127.0.0.1 that stays ours while nothing listens on it.
#pragma once

#include <cstdint>

#include "util/unique_fd.h"

namespace tolvik::sim {

// A server can come and go on the port, in this process or another, if it binds with SO_REUSEADDR.
// In between, connections are refused and the system hands the port to nobody else.
class ReservedPort {
 public:
  // 0 takes a port that the system hands out. Throws when the port is in use.
  explicit ReservedPort(uint16_t port = 0);

  uint16_t number() const { return number_; }
  // A new non-blocking listener.
  UniqueFd Listen() const;

 private:
  UniqueFd holder_;
  uint16_t number_;
};

}  // namespace tolvik::sim
