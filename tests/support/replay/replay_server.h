// An RTSP server on 127.0.0.1 that shows one clip as any number of live cameras. It does so little
// for a frame that one thread serves hundreds of clients.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <thread>

#include "support/loopback.h"
#include "support/replay/clip.h"
#include "support/replay/packetised_clip.h"
#include "util/clock.h"

namespace tolvik::test {

// The cameras (see ReplayPath) run all the time, out of phase with each other, and a client joins
// one at its next key frame. Like a real camera, each drops the frames that a client has no room
// for, so a client that falls behind by more than the sockets hold sees a gap in the stamps.
class ReplayServer {
 public:
  explicit ReplayServer(const Clip& clip);
  ~ReplayServer();

  uint16_t port() const { return listener_.port(); }

 private:
  struct Client;

  void RunPass();
  void AcceptClients();
  bool Receive(Client& client);
  bool SendDueFrames(Client& client, MonotonicTime now);
  uint32_t CurrentFrame(uint32_t camera, MonotonicTime now) const;

  const Clip& clip_;
  PacketisedClip packets_;
  const MonotonicTime start_ = MonotonicNow();
  Listener listener_;
  std::list<Client> clients_;
  FdSets sets_;
  std::jthread thread_;
};

}  // namespace tolvik::test
