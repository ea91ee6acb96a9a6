// A real stream for a simulated camera: a moving test picture, a tone and the metadata track, from
// GStreamer's encoders and its RTSP server. Link sim_rtsp.
#pragma once

#include <optional>

#include "tools/camera/rtsp/rtsp_server.h"
#include "tools/camera/stream_source.h"

namespace tolvik::sim {

// A change of the settings ends every session. There is a key frame at least every half second.
class LiveStream : public StreamSource {
 public:
  // 0 takes a port that the system hands out.
  explicit LiveStream(uint16_t port = 0, RtspTransports transports = RtspTransports::kTcpAndUdp)
      : port_(port), transports_(transports) {}

  uint16_t port() const override { return port_.number(); }
  void Start(const StreamSettings& settings) override;
  void Stop() override { server_.reset(); }
  void RepeatMetadata(const std::vector<std::string>& messages) override;
  void PushMetadata(const std::string& message) override;

 private:
  const ReservedPort port_;
  const RtspTransports transports_;
  std::vector<std::string> repeated_;
  std::optional<RtspServer> server_;
};

}  // namespace tolvik::sim
