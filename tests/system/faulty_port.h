// A camera's port that does the same wrong thing to every client.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "support/loopback.h"

namespace tolvik::test {

enum class Misdeed {
  kFlood,  // sound messages, as fast as the client takes them
  kStall,  // a few messages and half of one, then silence
  kReset,  // the same, then a reset
  kJunk,   // messages of which parts are overwritten, with noise between them
};

// The sound side of one connection.
class Protocol {
 public:
  virtual ~Protocol() = default;

  // What a camera says before it comes to its messages.
  virtual std::string Answer(std::string_view /*received*/) { return {}; }
  virtual bool ready() const { return true; }
  virtual std::string NextMessage() = 0;
};

class FaultyPort {
 public:
  using ProtocolFactory = std::function<std::unique_ptr<Protocol>()>;

  FaultyPort(Misdeed misdeed, ProtocolFactory make_protocol);

  uint16_t port() const { return listener_.port(); }
  // The connections that came as far as the misdeed.
  int victims() const { return victims_; }

 private:
  void Serve(UniqueFd socket, Protocol& protocol);
  std::string Spoil(std::string message);
  // These two are false once the client is gone, or this port is going.
  bool Send(int socket, std::string_view bytes) const;
  bool Await(int socket, short events) const;

  const Misdeed misdeed_;
  Listener listener_;
  std::mt19937 random_;
  std::atomic<int> victims_ = 0;
  std::stop_token stop_;
  std::jthread thread_;
};

}  // namespace tolvik::test
