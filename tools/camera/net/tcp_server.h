// A port of a simulated camera and its connections. Use it under the loop's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "tools/camera/net/event_loop.h"
#include "tools/camera/net/reserved_port.h"

namespace tolvik::sim {

class TcpServer {
 public:
  // What a handler sees of a connection. It takes from `input` and adds to `output`.
  struct Connection {
    enum Next { kRead, kIgnoreInput, kCloseWhenSent, kReset };

    std::string input;
    std::string output;
    Next next = kRead;
  };
  using Handler = std::function<void(Connection&)>;

  // It refuses connections until Start. Either handler may be empty.
  TcpServer(EventLoop& loop, uint16_t port, Handler on_connect, Handler on_input);

  uint16_t port() const { return port_.number(); }
  size_t connections() const { return clients_.size(); }

  void Start();
  // Resets every connection and refuses new ones.
  void Stop();
  void SendToAll(std::string_view bytes);
  void ResetAll();

 private:
  struct Client : Connection {
    std::optional<EventLoop::Watch> socket;
  };
  using Clients = std::list<Client>;

  void Accept();
  void Serve(Clients::iterator client);
  void Flush(Clients::iterator client);

  EventLoop& loop_;
  const ReservedPort port_;
  const Handler on_connect_;
  const Handler on_input_;
  std::optional<EventLoop::Watch> listener_;
  Clients clients_;
};

}  // namespace tolvik::sim
