// GStreamer's RTSP server on 127.0.0.1, on a thread of its own. The same port takes plain RTSP and
// RTSP tunnelled through HTTP.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/camera/rtsp/rtsp_options.h"

namespace tolvik::sim {

// GLib makes the whole process ignore SIGPIPE as soon as one of these exists.
class RtspServer {
 public:
  // Called from the server's threads, one call at a time.
  using Observer = std::function<void(const RtspEvent&)>;

  // Port 0 takes one that the system hands out. Throws when it cannot listen, or when a launch line
  // or the certificate is wrong.
  explicit RtspServer(const RtspOptions& options, uint16_t port = 0, Observer observer = {});
  // Closes every connection.
  ~RtspServer();

  uint16_t port() const;

  // Sends a message on every metadata track that is playing.
  void PushMetadata(const std::string& message);
  // Replaces the messages that the metadata tracks repeat, present and future. At least one.
  void RepeatMetadata(const std::vector<std::string>& messages);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolvik::sim
