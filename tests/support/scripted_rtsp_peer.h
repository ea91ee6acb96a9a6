// An RTSP server on loopback that says exactly what a test tells it to, however wrong. It has no
// thread: call Serve in every pass. Left alone, it answers like a sound camera that interleaves.
//
//   ScriptedRtspPeer peer(description);
//   peer.On("SETUP", [](const PeerRequest& setup) { return Answer(setup, "461 Unsupported"); });
//   peer.Send(Interleaved(0, Rtp({.sequence = 7, .marker = true}, payload)));
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback.h"

namespace tolvik::test {

// A message from the client. For an answer of the client's, `method` is "RTSP/1.0".
struct PeerRequest {
  std::string method;
  std::string url;
  std::string head;  // up to and with the empty line
  std::string body;

  // The value of the field of exactly that name; empty when there is none.
  std::string Field(std::string_view name) const;
};

struct PeerPacket {
  uint8_t channel;
  std::string bytes;
};

// With the request's CSeq, and a Content-Length for a body. `fields` are whole lines.
std::string Answer(const PeerRequest& request, std::string_view status = "200 OK",
                   std::string_view fields = "", std::string_view body = "");

struct RtpHeader {
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  bool marker = false;
  uint8_t payload_type = 96;
  uint32_t ssrc = 0x11223344;
};
std::string Rtp(const RtpHeader& header, std::string_view payload);
std::string RtcpSenderReport(uint32_t rtp_timestamp, int64_t unix_seconds);
std::string Interleaved(uint8_t channel, std::string_view packet);

// One connection at a time: a new one replaces the one before.
class ScriptedRtspPeer {
 public:
  // Returns the bytes to send; none, to leave the request unanswered.
  using Script = std::function<std::string(const PeerRequest&)>;

  explicit ScriptedRtspPeer(std::string sdp = "") : description(std::move(sdp)) {}

  uint16_t port() const { return listener_.port(); }
  // By default RTP goes interleaved in the RTSP connection; "rtsp" asks for UDP.
  std::string Url(std::string_view path = "/stream", std::string_view scheme = "rtspt") const;

  // For one method or, with "*", for all that have no script of their own.
  void On(const std::string& method, Script script) { scripts_[method] = std::move(script); }
  // Its session is "4711" with a time-out of 60 s, and it grants the transport that is asked for.
  std::string SoundAnswer(const PeerRequest& request) const;

  // Accepts, reads, answers and sends as far as that goes without waiting.
  void Serve();
  void Send(std::string_view bytes);
  void Close();
  void CloseWithReset();

  bool connected() const { return static_cast<bool>(socket_); }
  // Those of one method, in order.
  std::vector<PeerRequest> Requests(std::string_view method) const;

  std::string description;
  int connections = 0;
  std::vector<PeerRequest> requests;
  std::vector<PeerPacket> packets;  // interleaved ones from the client

 private:
  void Read();
  bool TakePacket();
  bool TakeRequest();

  Listener listener_;
  UniqueFd socket_;
  std::map<std::string, Script> scripts_;
  std::string received_;
  std::string unsent_;
};

}  // namespace tolvik::test
