#include "transport/payload/nal_units.h"

#include <array>
#include <cstddef>

namespace tolvik::transport {
namespace {

constexpr uint8_t kH264TypeMask = 0x1F;
constexpr uint8_t kH264StapA = 24;
constexpr uint8_t kH264FuA = 28;

constexpr uint8_t kH265TypeMask = 0x3F;
constexpr uint8_t kH265Aggregation = 48;
constexpr uint8_t kH265Fragment = 49;
constexpr size_t kDonlSize = 2;
constexpr size_t kDondSize = 1;

constexpr uint8_t kStartBit = 0x80;
constexpr uint8_t kEndBit = 0x40;

// Units, each after its size and with `gap` bytes between them, as far as they are whole.
void WriteAggregated(ByteReader units, size_t gap, uint32_t timestamp, UnitWriter& writer) {
  while (!units.empty()) {
    writer.WriteWhole(timestamp, units.Take(units.U16()));
    units.Skip(gap);
  }
}

// Some cameras set both bits, against the RFCs, and some send fragments without data.
void WriteFragment(uint8_t fragment_header, ByteView nal_header, const ByteReader& data,
                   uint32_t timestamp, UnitWriter& writer) {
  if (!data.ok()) return writer.Abandon();
  if (fragment_header & kStartBit) {
    writer.Begin(timestamp);
    writer.Append(nal_header);
  }
  writer.Append(data.rest());
  if (fragment_header & kEndBit) writer.Finish();
}

}  // namespace

void H264Depacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  ByteReader reader(packet.payload);
  const uint8_t indicator = reader.U8();
  const uint8_t type = indicator & kH264TypeMask;

  if (type == kH264FuA) {
    const uint8_t fragment_header = reader.U8();
    const uint8_t nal_header = (indicator & ~kH264TypeMask) | (fragment_header & kH264TypeMask);
    WriteFragment(fragment_header, {&nal_header, 1}, reader, packet.timestamp, writer);
  } else if (type == kH264StapA) {
    WriteAggregated(reader, 0, packet.timestamp, writer);
  } else if (type < kH264StapA && !packet.payload.empty()) {
    // Type 0 is left unspecified (RFC 6184 section 5.2). Cameras that send whole access units
    // with start codes begin their payloads with it, and the handler passes those on as they are.
    writer.WriteWhole(packet.timestamp, packet.payload);
  }
}

void H265Depacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  ByteReader reader(packet.payload);
  std::array<uint8_t, 2> header{reader.U8(), reader.U8()};
  const uint8_t type = header[0] >> 1 & kH265TypeMask;

  // A packet that is no fragment is taken as one that starts and ends its unit.
  const uint8_t fragment_header = type == kH265Fragment ? reader.U8() : kStartBit | kEndBit | type;
  if (numbered_ && (fragment_header & kStartBit)) reader.Skip(kDonlSize);

  if (type == kH265Aggregation) {
    WriteAggregated(reader, numbered_ ? kDondSize : 0, packet.timestamp, writer);
  } else if (type <= kH265Fragment && !packet.payload.empty()) {
    header[0] = (header[0] & ~(kH265TypeMask << 1)) | (fragment_header & kH265TypeMask) << 1;
    WriteFragment(fragment_header, header, reader, packet.timestamp, writer);
  }
}

}  // namespace tolvik::transport
