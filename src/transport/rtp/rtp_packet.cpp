#include "transport/rtp/rtp_packet.h"

namespace tolvik::transport {
namespace {

constexpr uint8_t kVersion = 2;
constexpr uint8_t kPaddingBit = 0x20;
constexpr uint8_t kExtensionBit = 0x10;
constexpr uint8_t kMarkerBit = 0x80;

// RFC 5761 section 4: what an RTCP packet looks like when it is read as RTP.
bool IsRtcp(uint8_t second_byte) { return second_byte >= 200 && second_byte <= 204; }

}  // namespace

std::optional<RtpPacket> ParseRtpPacket(ByteView bytes) {
  ByteReader reader(bytes);
  const uint8_t flags = reader.U8();
  const uint8_t type = reader.U8();
  RtpPacket packet{.payload_type = static_cast<uint8_t>(type & ~kMarkerBit),
                   .marker = (type & kMarkerBit) != 0,
                   .sequence = reader.U16(),
                   .timestamp = reader.U32(),
                   .ssrc = reader.U32()};
  reader.Skip(4 * (flags & 0x0F));  // the CSRC list
  if (flags & kExtensionBit) {
    reader.Skip(2);
    reader.Skip(4 * reader.U16());
  }
  if (!reader.ok() || flags >> 6 != kVersion || IsRtcp(type)) return std::nullopt;

  packet.payload = reader.rest();
  if (flags & kPaddingBit) {
    if (packet.payload.empty() || packet.payload.back() > packet.payload.size())
      return std::nullopt;
    packet.payload = packet.payload.first(packet.payload.size() - packet.payload.back());
  }
  return packet;
}

void WriteRtpPacket(const RtpPacket& packet, std::vector<uint8_t>& bytes) {
  bytes.clear();
  ByteWriter writer(bytes);
  writer.U8(kVersion << 6).U8((packet.marker ? kMarkerBit : 0) | packet.payload_type);
  writer.U16(packet.sequence).U32(packet.timestamp).U32(packet.ssrc).Bytes(packet.payload);
}

}  // namespace tolvik::transport
