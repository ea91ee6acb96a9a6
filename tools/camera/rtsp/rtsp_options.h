// What an RTSP server is to offer, and what it saw of its clients.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvik::sim {

enum class RtspLogin { kNone, kBasic, kDigest, kBasicAndDigest };

// A SETUP for another transport is answered with 461. An HTTP tunnel counts as TCP.
enum class RtspTransports { kTcpAndUdp, kTcp, kUdp };

struct RtspMount {
  std::string path = "/stream";
  // One GStreamer launch line for each track, ending in its payloader. The server names the
  // payloaders. Every client gets a pipeline of its own, which starts from the beginning.
  std::vector<std::string> tracks;
  // With any, a last track "application METADATA/90000" sends them in turn, ten a second, for ever.
  std::vector<std::string> metadata;
  // A longer message takes several packets. The last packet of each has the marker bit.
  uint32_t metadata_packet_size = 1400;
  // "PCMU" or "PCMA": a send-only track for clients that require the ONVIF back channel.
  std::string back_channel;
};

struct RtspOptions {
  std::vector<RtspMount> mounts;
  RtspLogin login = RtspLogin::kNone;
  std::string user = "viewer";
  std::string password = "sesame";
  RtspTransports transports = RtspTransports::kTcpAndUdp;
  // Any request for the session renews it, and so does an RTCP report.
  uint32_t session_timeout_seconds = 60;
  // PEM files. With them the port speaks only TLS: RTSPS, and the tunnel over HTTPS.
  std::string certificate_file;
  std::string key_file;
};

struct RtspEvent {
  enum Kind {
    kConnected,  // each leg of a tunnel counts
    kRequest,    // also one that was refused
    kRtcp,
    kBackChannel,
    kSessionEnded,  // by TEARDOWN or by its time-out
  };

  Kind kind = kConnected;
  // A request with its headers, as the server understood them; or a whole RTCP or RTP packet.
  std::string bytes;
  // These three are for requests.
  std::string method;
  uint32_t status = 0;  // of the answer
  bool tunnelled = false;
};

}  // namespace tolvik::sim
