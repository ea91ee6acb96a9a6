// GStreamer's RTSP server in a child process: a test can kill it, freeze it and start it again on
// the same port, and count its own descriptors and leaks undisturbed. Link test_rtsp_peer.
//
//   RtspPeer peer({.mounts = {{.tracks = {kH264Track, kPcmuTrack}}}, .login = RtspLogin::kDigest});
//   Play(peer.Url());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/subprocess.h"
#include "tools/camera/net/reserved_port.h"
#include "tools/camera/rtsp/rtsp_options.h"

namespace tolvik::test {

using sim::RtspEvent;
using sim::RtspLogin;
using sim::RtspMount;
using sim::RtspOptions;
using sim::RtspTransports;

// Endless and light: 160x120 at 25 frames a second with a key frame in every five, and a tone in
// packets of 20 ms.
inline constexpr const char* kH264Track =
    "videotestsrc is-live=true pattern=ball ! "
    "video/x-raw,format=I420,width=160,height=120,framerate=25/1 ! "
    "x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=5 ! "
    "rtph264pay pt=96 config-interval=-1";
inline constexpr const char* kPcmuTrack =
    "audiotestsrc is-live=true samplesperbuffer=160 ! audio/x-raw,rate=8000,channels=1 ! "
    "mulawenc ! rtppcmupay";

class RtspPeer {
 public:
  // Returns when the server listens. Throws with the server's own words when it cannot start.
  explicit RtspPeer(RtspOptions options);

  uint16_t port() const { return port_.number(); }
  // The HTTP or HTTPS tunnel is on the same port.
  // By default RTP goes interleaved in the RTSP connection; "rtsp" asks for UDP.
  std::string Url(std::string_view path = "/stream", std::string_view scheme = "rtspt") const;

  // Its connections close, and new ones are refused.
  void Kill();
  // Kills it if it runs, and starts it with no events.
  void Restart();
  void Restart(RtspOptions options);
  // Connections stay open and new ones are accepted, but nothing is sent or answered.
  void Freeze();
  void Resume();

  // What the server has seen since it last started, in order.
  std::vector<RtspEvent> Events(RtspEvent::Kind kind) const;
  // With an empty method, all of them.
  std::vector<RtspEvent> Requests(std::string_view method = "") const;

  // What GStreamer had to say; more of it with GST_DEBUG in the environment.
  std::string Errors() const { return server_->Errors(); }

 private:
  const sim::ReservedPort port_;
  RtspOptions options_;
  std::optional<Subprocess> server_;
};

}  // namespace tolvik::test
