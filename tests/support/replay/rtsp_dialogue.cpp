/*
 * Gathers the client's bytes until a request is whole, and answers it by its method. The bytes may
 * come in pieces of any size, since the unfinished end waits in unread_ for the next call. PLAY
 * and TEARDOWN set and clear the camera, which the caller reads through playing() to know what to
 * send. Packets that the client sends interleaved are cut out without an answer.
 */
#include "support/replay/rtsp_dialogue.h"

#include "support/replay/packetised_clip.h"
#include "util/base64.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

constexpr std::string_view kPathPrefix = "/camera";

// Empty when `marker` is not there.
std::string_view LineAfter(std::string_view text, std::string_view marker) {
  const size_t start = text.find(marker);
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start + marker.size());
  return Trim(TakeUntil(text, '\r'));
}

// The size of the request or the interleaved packet at the front, or 0 until it is all there.
size_t WholeMessageSize(std::string_view bytes) {
  size_t size = 0;
  if (bytes.starts_with('$')) {
    // The low 16 bits of the first four bytes are the length: 24 00 00 10 makes 4 + 16 = 20.
    size = 4 + (ByteReader(AsBytes(bytes)).U32() & 0xFFFF);
  } else if (const size_t end = bytes.find("\r\n\r\n"); end != std::string_view::npos) {
    // The search ends with the head, so a body cannot supply the length. Without the header the
    // request ends at the blank line.
    size = end + 4 + DecimalOrZero(LineAfter(bytes.substr(0, end), "Content-Length:"));
  }
  return size <= bytes.size() ? size : 0;
}

std::string SessionDescription(const Clip& clip) {
  // The first picture must begin with the two parameter sets, SPS and PPS, because its first two
  // units are announced as such.
  const std::vector<std::string>& units = clip.picture(0).units;
  const std::string type = std::to_string(kReplayPayloadType);
  std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Replay\r\nt=0 0\r\n";
  text += "m=video 0 RTP/AVP " + type + "\r\n";
  text += "a=rtpmap:" + type + " H264/90000\r\n";
  text += "a=fmtp:" + type + " packetization-mode=1;sprop-parameter-sets=";
  text += Base64Encode(AsBytes(units[0])) + "," + Base64Encode(AsBytes(units[1])) + "\r\n";
  return text + "a=control:video\r\n";
}

}  // namespace

std::string ReplayPath(uint32_t camera) {
  return std::string(kPathPrefix) + std::to_string(camera);
}

std::string RtspDialogue::Answer(std::string_view received) {
  unread_ += received;
  std::string answers;
  while (const size_t size = WholeMessageSize(unread_)) {
    // The request is a view of unread_, so it is answered before the erase.
    if (unread_[0] != '$') answers += AnswerRequest(std::string_view(unread_).substr(0, size));
    unread_.erase(0, size);
  }
  return answers;
}

std::string RtspDialogue::AnswerRequest(std::string_view request) {
  // CSeq goes back as the client wrote it, so that the client can match the answer to its request.
  const auto answer = [sequence = std::string(LineAfter(request, "CSeq:"))](
                          const std::string& headers, const std::string& status = "200 OK") {
    return "RTSP/1.0 " + status + "\r\nCSeq: " + sequence + "\r\n" + headers + "\r\n";
  };
  const std::string session = "Session: 1;timeout=60\r\n";
  const std::string_view method = TakeUntil(request, ' ');

  if (method == "OPTIONS") {
    return answer("Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n");
  }
  if (method == "DESCRIBE") {
    const std::string body = SessionDescription(clip_);
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return answer("Content-Type: application/sdp\r\n" + length) + body;
  }
  if (method == "SETUP") {
    // A client that asked for UDP can try again with SETUP over the connection.
    if (!Contains(request, "interleaved")) return answer("", "461 Unsupported Transport");
    return answer(session + "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
  }
  // The camera is taken from the URL of PLAY alone; DESCRIBE gives the same text for each of them.
  if (method == "PLAY") playing_ = DecimalOrZero(LineAfter(request, kPathPrefix));
  if (method == "TEARDOWN") playing_.reset();
  return answer(session);
}

}  // namespace tolvik::test
