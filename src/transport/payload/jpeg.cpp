/*
 * Rebuilds whole JPEG images from RTP packets. A packet with offset 0 starts an image: WriteHeader
 * makes its JFIF header from tables that are computed from Q or were sent, and Push opens a unit
 * with it. Later packets are appended while their offsets continue the data so far, and the marker
 * bit ends the image. Sent tables are kept by Q across images, so a later image can use them
 * without repeating them.
 */
#include "transport/payload/jpeg.h"

#include <algorithm>
#include <optional>

namespace tolvik::transport {
namespace {

constexpr uint8_t kRestartMarkersBit = 64;
constexpr uint8_t kFirstSentQuality = 128;  // from here on the sender gives the tables
constexpr uint8_t kChangingQuality = 255;   // and with this, anew for each image
constexpr uint8_t kEndOfImage[] = {0xFF, 0xD9};

struct PacketHeader {
  size_t offset = 0;
  uint8_t quality = 0;
  JpegFormat format;
};

// Sections 3.1 and 3.1.7. Empty for a type other than the two that the RFC defines.
std::optional<PacketHeader> ReadPacketHeader(ByteReader& payload, PictureSize described) {
  payload.Skip(1);
  PacketHeader header{.offset = payload.U24()};
  const uint8_t type = payload.U8();
  header.quality = payload.U8();
  // Sides come in steps of 8 pixels, so a byte of 240 gives 1920. A zero in either one replaces
  // both with the described size.
  const uint16_t width = 8 * payload.U8();
  const uint16_t height = 8 * payload.U8();
  header.format.size = width == 0 || height == 0 ? described : PictureSize{width, height};
  header.format.half_height_chroma = (type & 1) != 0;
  if (type & kRestartMarkersBit) {
    header.format.restart_interval = payload.U16();
    payload.Skip(2);
  }
  const bool has_size = header.format.size.width != 0 && header.format.size.height != 0;
  // Types 0, 1, 64 and 65 pass; 65 without the restart bit is 1.
  if (!payload.ok() || !has_size || (type & ~kRestartMarkersBit) > 1) return std::nullopt;
  return header;
}

QuantisationTable ReadTable(ByteReader& tables, bool sixteen_bits) {
  QuantisationTable table{.sixteen_bits = sixteen_bits};
  const ByteView values = tables.Take(table.size());
  std::copy(values.begin(), values.end(), table.values.begin());
  return table;
}

// Section 3.1.8. Some senders give one table for both.
std::optional<QuantisationTables> ParseTables(ByteView bytes, uint8_t precision) {
  ByteReader reader(bytes);
  QuantisationTables tables{.luma = ReadTable(reader, precision & 1)};
  tables.chroma = reader.empty() ? tables.luma : ReadTable(reader, precision & 2);
  if (!reader.ok()) return std::nullopt;
  return tables;
}

}  // namespace

void JpegDepacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  ByteReader payload(packet.payload);
  const std::optional<PacketHeader> header = ReadPacketHeader(payload, described_size_);
  if (!header) return writer.Abandon();

  if (header->offset == 0) {
    if (!WriteHeader(header->format, header->quality, payload)) return writer.Abandon();
    writer.Begin(packet.timestamp);
    writer.Append(header_);
    last_two_bytes_ = 0;
  } else if (header->offset != next_offset_) {
    // A gap in the offsets means lost data. With the unit abandoned, further packets of this image
    // add nothing.
    return writer.Abandon();
  }

  const ByteView data = payload.rest();
  writer.Append(data);
  next_offset_ = header->offset + data.size();
  // Carried from packet to packet, since the end marker may be split: 0xFF at the end of one and a
  // lone 0xD9 in the next still give 0xFFD9.
  for (const uint8_t byte : data.last(std::min<size_t>(data.size(), 2))) {
    last_two_bytes_ = last_two_bytes_ << 8 | byte;
  }

  if (!packet.marker) return;
  if (last_two_bytes_ != ByteReader(kEndOfImage).U16()) writer.Append(kEndOfImage);
  writer.Finish();
}

// Into header_. False when the image's tables are not known.
bool JpegDepacketiser::WriteHeader(const JpegFormat& format, uint8_t quality, ByteReader& payload) {
  if (quality < kFirstSentQuality) {
    WriteJfifHeader(format, ComputeQuantisationTables(quality), header_);
    return true;
  }

  payload.Skip(1);
  const uint8_t precision = payload.U8();
  const ByteView sent = payload.Take(payload.U16());
  if (!payload.ok()) return false;
  // With Q 255 an image must bring its own tables: if it has none, ParseTables runs out of bytes
  // and fails, so an earlier image's are not reused. From 128 to 254, none sent means the stored
  // ones.
  if (!sent.empty() || quality == kChangingQuality) {
    const std::optional<QuantisationTables> tables = ParseTables(sent, precision);
    if (!tables) return false;
    sent_tables_[quality] = *tables;
  }

  const auto known = sent_tables_.find(quality);
  if (known == sent_tables_.end()) return false;
  WriteJfifHeader(format, known->second, header_);
  return true;
}

}  // namespace tolvik::transport
