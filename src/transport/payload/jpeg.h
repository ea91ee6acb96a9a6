// JPEG (RFC 2435). Each unit is a whole JFIF image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "transport/payload/depacketiser.h"
#include "transport/payload/jfif_header.h"

namespace tolvik::transport {

class JpegDepacketiser : public Depacketiser {
 public:
  // The described size serves where a packet has 0, as it does for more than 2040 pixels.
  explicit JpegDepacketiser(PictureSize described_size) : described_size_(described_size) {}

  void Push(const RtpPacket& packet, UnitWriter& writer) override;

 private:
  bool WriteHeader(const JpegFormat& format, uint8_t quality, ByteReader& payload);

  const PictureSize described_size_;
  std::map<uint8_t, QuantisationTables> sent_tables_;  // by their Q
  std::vector<uint8_t> header_;
  size_t next_offset_ = 0;
  uint16_t last_two_bytes_ = 0;
};

}  // namespace tolvik::transport
