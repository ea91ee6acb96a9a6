/*
 * Cuts the byte stream of an RTSP connection into interleaved packets and text messages. Next
 * looks at the first bytes, takes a whole item and moves the caller's view past it. Without an
 * item it needs more bytes: what is left in the view must be offered again with the new bytes
 * behind it. When the bytes fit neither kind, or a message is too large, lost_ is set and outlives
 * the call. The search for the next item then uses a stricter test, which also looks at the
 * channels in use.
 */
#include "transport/rtsp/de_interleave.h"

#include <algorithm>
#include <string_view>

#include "transport/rtsp/message.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

constexpr uint8_t kPacketMark = '$';
constexpr size_t kPacketHeaderSize = 4;
constexpr size_t kSmallestPacket = 8;  // an empty RTCP receiver report
// Bounds the wait for the end of a request line; without it, a long run of plausible text would
// stay undecided.
constexpr size_t kLongestRequestLine = 2048;

// What the bytes so far say about a question.
enum class Verdict { kNo, kUndecided, kYes };

// "#" in the pattern stands for any digit.
Verdict StartsLike(std::string_view text, std::string_view pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // "RT" may still become "RTSP/", while "RTX" is refused at its third character.
    if (i == text.size()) return Verdict::kUndecided;
    const bool same = pattern[i] == '#' ? text[i] >= '0' && text[i] <= '9' : text[i] == pattern[i];
    if (!same) return Verdict::kNo;
  }
  return Verdict::kYes;
}

Verdict StartsRequest(std::string_view text) {
  text = text.substr(0, kLongestRequestLine);
  const size_t method_end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_");
  // When the text so far is all method characters, method_end is npos and the question stays open.
  if (method_end == 0 || (method_end < text.size() && text[method_end] != ' ')) return Verdict::kNo;

  const std::string_view line(text.begin(), std::find_if(text.begin(), text.end(), IsControl));
  // The line has ended, so it can be judged: "GET / HTTP/1.1" is refused for want of " RTSP/".
  if (line.size() < text.size()) return Contains(line, " RTSP/") ? Verdict::kYes : Verdict::kNo;
  return text.size() < kLongestRequestLine ? Verdict::kUndecided : Verdict::kNo;
}

// HTTP counts, so that a web server on the port gives its status in place of silence.
Verdict StartsMessage(std::string_view text) {
  // Relies on the order of Verdict: one yes wins, and a no needs all three to refuse.
  return std::max({StartsLike(text, "RTSP/"), StartsLike(text, "HTTP/"), StartsRequest(text)});
}

// The length is big-endian: the bytes 0x01 0x2C give 300. The caller must have checked that the
// four header bytes are there.
size_t PayloadSize(ByteView packet) { return packet[2] << 8 | packet[3]; }

// The stricter test for when the place in the stream is not known.
Verdict SurelyStartsItem(ByteView bytes, const std::bitset<256>& channels) {
  if (bytes.empty()) return Verdict::kUndecided;
  if (bytes[0] != kPacketMark) return StartsLike(AsText(bytes), "RTSP/#.# ###");
  // The test below also reads the first payload byte, whose top two bits hold the RTP version;
  // 0x80 gives 2.
  if (bytes.size() <= kPacketHeaderSize) return Verdict::kUndecided;
  const bool rtp_version_2 = bytes[kPacketHeaderSize] >> 6 == 2;
  return channels[bytes[1]] && PayloadSize(bytes) >= kSmallestPacket && rtp_version_2
             ? Verdict::kYes
             : Verdict::kNo;
}

// With its empty line; 0 when that is not in the text.
size_t HeaderBlockSize(std::string_view text) {
  // Bare line feeds are accepted as well as CR LF. In "A\r\n\r\n" the first line feed is at 2 and
  // the block measures 5.
  for (size_t end = text.find('\n'); end != std::string_view::npos;
       end = text.find('\n', end + 1)) {
    const std::string_view next = text.substr(end + 1);
    if (next.starts_with('\n')) return end + 2;
    if (next.starts_with("\r\n")) return end + 3;
  }
  return 0;
}

size_t BodySize(std::string_view header_block) {
  const auto length = ParseRtspMessage(header_block).Find("Content-Length");
  // The maximum keeps a negative length from turning into a huge size_t.
  return std::max(0, DecimalOrZero(length.value_or("")));
}

std::optional<RtpDeInterleave::Item> TakePacket(ByteView& input) {
  if (input.size() < kPacketHeaderSize) return std::nullopt;
  const size_t size = PayloadSize(input);
  // Nothing is consumed until the packet is whole; a payload of 300 needs 304 bytes.
  if (input.size() < kPacketHeaderSize + size) return std::nullopt;
  const RtpDeInterleave::Item packet{RtpDeInterleave::Kind::kPacket, input[1],
                                     input.subspan(kPacketHeaderSize, size)};
  input = input.subspan(kPacketHeaderSize + size);
  return packet;
}

}  // namespace

std::optional<RtpDeInterleave::Item> RtpDeInterleave::Next(ByteView& input) {
  while (!input.empty()) {
    // On this break lost_ stays set, so the next call goes on with the strict search.
    if (lost_ && !SkipToItem(input)) break;
    lost_ = false;

    if (input[0] == kPacketMark) return TakePacket(input);
    // Line ends between items are skipped, as they would otherwise count as a lost place.
    if (input[0] == '\r' || input[0] == '\n') {
      input = input.subspan(1);
      continue;
    }
    const Verdict message = StartsMessage(AsText(input));
    if (message == Verdict::kYes) return TakeMessage(input);
    if (message == Verdict::kUndecided) break;
    lost_ = true;
  }
  return std::nullopt;
}

bool RtpDeInterleave::SkipToItem(ByteView& input) const {
  for (;; input = input.subspan(1)) {
    // The loop ends at the latest on an empty view, which is undecided.
    Verdict verdict = SurelyStartsItem(input, channels_);
    // Compressed video holds five such bytes now and then; twice, at the right distance, never.
    if (verdict == Verdict::kYes && input[0] == kPacketMark) {
      // With a payload of 300 the next item must start at 304. If that has not arrived, the view
      // is left at this candidate to wait.
      const size_t end = std::min(kPacketHeaderSize + PayloadSize(input), input.size());
      verdict = SurelyStartsItem(input.subspan(end), channels_);
    }
    if (verdict != Verdict::kNo) return verdict == Verdict::kYes;
  }
}

std::optional<RtpDeInterleave::Item> RtpDeInterleave::TakeMessage(ByteView& input) {
  const std::string_view text = AsText(input).substr(0, kMaxHeaderBlock);
  const size_t header_size = HeaderBlockSize(text);
  if (header_size == 0 && text.size() < kMaxHeaderBlock) return std::nullopt;

  const size_t body_size = BodySize(text.substr(0, header_size));
  if (header_size == 0 || body_size > kMaxBody) {
    // An endless header loses the part examined. With too large a body only the header is dropped,
    // and the search passes over the body as it arrives.
    input = input.subspan(header_size == 0 ? text.size() : header_size);
    lost_ = true;
    return Item{Kind::kOversized};
  }

  if (input.size() < header_size + body_size) return std::nullopt;
  const Item message{.kind = Kind::kMessage, .bytes = input.first(header_size + body_size)};
  input = input.subspan(message.bytes.size());
  return message;
}

}  // namespace tolvik::transport
