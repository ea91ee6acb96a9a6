/*
 * Plays the server's side of RTSP over one TCP connection that never blocks, and builds the
 * messages and packets that travel on it. Serve drives the input: Read gathers bytes in received_,
 * from which TakePacket and TakeRequest cut whole messages, and a request is answered by its
 * script or else by SoundAnswer. Output goes through Send, which keeps in unsent_ whatever the
 * socket does not take at once. Both buffers belong to the current connection, so Close empties
 * them along with the socket.
 */
#include "support/scripted_rtsp_peer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "util/bytes.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::test {

std::string PeerRequest::Field(std::string_view name) const {
  // The line break in front ties the match to the start of a line, so a name that is only the tail
  // of a longer one does not match.
  const std::string start = "\r\n" + std::string(name) + ": ";
  const size_t at = head.find(start);
  if (at == std::string::npos) return "";
  const size_t value = at + start.size();
  return head.substr(value, head.find("\r\n", value) - value);
}

std::string Answer(const PeerRequest& request, std::string_view status, std::string_view fields,
                   std::string_view body) {
  std::string text = "RTSP/1.0 " + std::string(status) + "\r\nCSeq: " + request.Field("CSeq");
  text.append("\r\n").append(fields);
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text.append("\r\n").append(body);
}

std::string Rtp(const RtpHeader& header, std::string_view payload) {
  std::vector<uint8_t> bytes;
  ByteWriter writer(bytes);
  // 0x80 is RTP version 2 without padding, extension or contributing sources. The marker is the
  // top bit of the next byte: payload type 96 with the marker gives 0xE0.
  writer.U8(0x80).U8(header.payload_type | (header.marker ? 0x80 : 0)).U16(header.sequence);
  writer.U32(header.timestamp).U32(header.ssrc).Bytes(AsBytes(payload));
  return std::string(AsText(bytes));
}

std::string RtcpSenderReport(uint32_t rtp_timestamp, int64_t unix_seconds) {
  std::vector<uint8_t> bytes;
  ByteWriter writer(bytes);
  // The length counts 32-bit words less one: 28 bytes are 7 words, hence 6. The SSRC is
  // RtpHeader's default, so the report belongs only to packets that keep that default.
  writer.U8(0x80).U8(200).U16(6).U32(RtpHeader().ssrc);
  // NTP time starts in 1900, which is 2,208,988,800 s before Unix time. The fraction and the
  // packet and byte counts stay zero.
  writer.U32(unix_seconds + 2'208'988'800).U32(0).U32(rtp_timestamp).U32(0).U32(0);
  return std::string(AsText(bytes));
}

std::string Interleaved(uint8_t channel, std::string_view packet) {
  std::vector<uint8_t> bytes;
  ByteWriter(bytes).U8('$').U8(channel).U16(packet.size()).Bytes(AsBytes(packet));
  return std::string(AsText(bytes));
}

std::string ScriptedRtspPeer::Url(std::string_view path, std::string_view scheme) const {
  return std::string(scheme) + "://" + kLoopback + ":" + std::to_string(port()) + std::string(path);
}

std::string ScriptedRtspPeer::SoundAnswer(const PeerRequest& request) const {
  if (request.method == "OPTIONS") {
    return Answer(request, "200 OK", "Public: DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n");
  }
  if (request.method == "DESCRIBE") {
    return Answer(request, "200 OK", "Content-Type: application/sdp\r\n", description);
  }
  std::string fields = "Session: 4711;timeout=60\r\n";
  // Echoing the client's own Transport grants the very channels it proposed.
  if (request.method == "SETUP") fields += "Transport: " + request.Field("Transport") + "\r\n";
  return Answer(request, "200 OK", fields);
}

void ScriptedRtspPeer::Serve() {
  Read();  // the last words of a client that is about to be replaced
  if (UniqueFd accepted = listener_.Accept()) {
    // Closing first empties the buffers, so half a message from the old client cannot run into the
    // first one of the new.
    Close();
    socket_ = std::move(accepted);
    const int on = 1;
    ::setsockopt(socket_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ++connections;
  }
  // Adds nothing, but pushes out what an earlier send left in unsent_.
  Send("");
}

void ScriptedRtspPeer::Read() {
  while (socket_) {
    char block[16384];
    const ssize_t count = ::recv(socket_.get(), block, sizeof block, MSG_DONTWAIT);
    // EAGAIN only means that there is no more for now. Zero is the client's orderly end, and other
    // errors end the connection too.
    if (count < 0 && errno == EAGAIN) return;
    if (count <= 0) return Close();
    received_.append(block, count);
    while (received_.starts_with('$') ? TakePacket() : TakeRequest()) continue;
  }
}

bool ScriptedRtspPeer::TakePacket() {
  ByteReader reader(AsBytes(received_));
  reader.Skip(1);
  const uint8_t channel = reader.U8();
  const ByteView packet = reader.Take(reader.U16());
  // The packet has not come in full. Nothing has been erased, so the next Read tries again from
  // the same '$'.
  if (!reader.ok()) return false;
  packets.push_back({channel, std::string(AsText(packet))});
  // The 4 are '$', the channel and the two bytes of length: a packet of 5 bytes takes 9 from the
  // buffer.
  received_.erase(0, 4 + packet.size());
  return true;
}

bool ScriptedRtspPeer::TakeRequest() {
  const size_t empty_line = received_.find("\r\n\r\n");
  if (empty_line == std::string::npos) return false;
  PeerRequest request{.head = received_.substr(0, empty_line + 4)};
  const size_t body_size = DecimalOrZero(request.Field("Content-Length"));
  // As with a packet, an unfinished body leaves received_ as it was, and the head is parsed again
  // later.
  if (received_.size() < request.head.size() + body_size) return false;

  request.body = received_.substr(request.head.size(), body_size);
  received_.erase(0, request.head.size() + body_size);
  std::string_view line = request.head;
  // An answer such as "RTSP/1.0 200 OK" is split the same way, which makes its method "RTSP/1.0"
  // and its url "200".
  request.method = TakeUntil(line, ' ');
  request.url = TakeUntil(line, ' ');
  // Recorded before the script runs, so a script that looks at requests finds its own there.
  requests.push_back(request);
  if (request.method == "RTSP/1.0") return true;

  // The method's own script goes first, then "*", then SoundAnswer.
  const auto script = scripts_.find(scripts_.contains(request.method) ? request.method : "*");
  Send(script == scripts_.end() ? SoundAnswer(request) : script->second(request));
  return true;
}

void ScriptedRtspPeer::Send(std::string_view bytes) {
  if (!socket_) return;
  unsent_ += bytes;
  if (unsent_.empty()) return;
  // MSG_NOSIGNAL turns a write to a departed client into an error instead of a SIGPIPE that would
  // end the test. An error is left for Read to notice.
  const ssize_t sent =
      ::send(socket_.get(), unsent_.data(), unsent_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent > 0) unsent_.erase(0, sent);
}

void ScriptedRtspPeer::Close() {
  socket_.Reset();
  received_.clear();
  unsent_.clear();
}

void ScriptedRtspPeer::CloseWithReset() {
  ResetConnection(socket_);
  Close();
}

std::vector<PeerRequest> ScriptedRtspPeer::Requests(std::string_view method) const {
  std::vector<PeerRequest> found;
  std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
               [&](const PeerRequest& request) { return request.method == method; });
  return found;
}

}  // namespace tolvik::test
