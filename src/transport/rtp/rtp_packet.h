// RTP packets (RFC 3550 section 5.1).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "util/bytes.h"

namespace tolvik::transport {

struct RtpPacket {
  uint8_t payload_type = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  ByteView payload;  // points into the parsed bytes; without extension and padding
};

// Empty when the bytes are no RTP packet.
std::optional<RtpPacket> ParseRtpPacket(ByteView bytes);

// Replaces the content of `bytes`.
void WriteRtpPacket(const RtpPacket& packet, std::vector<uint8_t>& bytes);

// Takes a packet to the camera.
using PacketSender = std::function<void(ByteView packet)>;

}  // namespace tolvik::transport
