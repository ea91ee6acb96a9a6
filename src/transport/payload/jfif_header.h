// The headers that RFC 2435 leaves out of a JPEG image, written anew (ITU-T T.81 annex B, T.871).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "transport/sdp/session_description.h"

namespace tolvik::transport {

struct QuantisationTable {
  bool sixteen_bits = false;
  std::array<uint8_t, 128> values{};  // in zigzag order; 64 of one byte or of two

  size_t size() const { return sixteen_bits ? 128 : 64; }
};

struct QuantisationTables {
  QuantisationTable luma;
  QuantisationTable chroma;
};

// For a Q from 1 to 99 (RFC 2435 section 4.2).
QuantisationTables ComputeQuantisationTables(int quality);

struct JpegFormat {
  PictureSize size;
  bool half_height_chroma = false;  // 4:2:0, else 4:2:2
  uint16_t restart_interval = 0;
};

// Replaces the content of `bytes` with all that goes before the entropy-coded data.
void WriteJfifHeader(const JpegFormat& format, const QuantisationTables& tables,
                     std::vector<uint8_t>& bytes);

}  // namespace tolvik::transport
