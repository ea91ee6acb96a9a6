// RTSP over a TCP connection, with each subsession's RTP and RTCP on a pair of UDP ports.
#pragma once

#include <string>

#include "transport/link/streamsock_transport.h"

namespace tolvik::transport {

// Asks for UDP whatever the URI says. Create it with std::make_shared.
class GroupsockTransport : public StreamsockTransport {
 public:
  using StreamsockTransport::StreamsockTransport;

  std::string GetName() const override { return "GroupsockTransport"; }
  bool IsStreamUsingTcp() const override { return false; }
};

}  // namespace tolvik::transport
