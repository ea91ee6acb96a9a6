// The part of a simulated camera that serves its stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/camera/cgi/parameters.h"
#include "tools/camera/net/reserved_port.h"

namespace tolvik::sim {

// What the parameters ask the stream to be.
struct StreamSettings {
  std::string path;         // with its leading slash
  std::string video_codec;  // "mjpeg", "mpeg4" or "h264"
  int width = 0;
  int height = 0;
  int frame_rate = 0;
  std::string audio_codec;  // "ulaw" or "alaw" at 8000 Hz; empty for no audio track
  bool metadata = false;
  std::string login;  // "basic", "digest" or "none"
  std::string user;
  std::string password;

  bool operator==(const StreamSettings&) const = default;
};

// All but the user and the password.
StreamSettings ReadStreamSettings(const Parameters& parameters);

// The camera makes one call at a time.
class StreamSource {
 public:
  virtual ~StreamSource() = default;

  // The RTSP port that the camera reports.
  virtual uint16_t port() const = 0;
  // When the camera comes on, and again whenever the settings change.
  virtual void Start(const StreamSettings&) {}
  virtual void Stop() {}
  // For the metadata track: the messages that tell the present state, to be sent in turn over and
  // over; and a message to be sent once.
  virtual void RepeatMetadata(const std::vector<std::string>&) {}
  virtual void PushMetadata(const std::string&) {}
};

// A port that refuses every connection.
class NoStream : public StreamSource {
 public:
  uint16_t port() const override { return port_.number(); }

 private:
  const ReservedPort port_;
};

}  // namespace tolvik::sim
