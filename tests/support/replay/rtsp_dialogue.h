// The server's side of one RTSP connection for a replayed clip. It touches no socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/replay/clip.h"

namespace tolvik::test {

// Any number names a camera.
std::string ReplayPath(uint32_t camera);

// Asks for no login, and offers only RTP interleaved in the connection.
class RtspDialogue {
 public:
  explicit RtspDialogue(const Clip& clip) : clip_(clip) {}

  // Takes bytes from the client, and returns the answers to the requests that they complete.
  std::string Answer(std::string_view received);

  // The camera that the client watches, from PLAY until TEARDOWN.
  std::optional<uint32_t> playing() const { return playing_; }

 private:
  std::string AnswerRequest(std::string_view request);

  const Clip& clip_;
  std::string unread_;
  std::optional<uint32_t> playing_;
};

}  // namespace tolvik::test
