// AAC and other MPEG-4 elementary streams (RFC 3640). Units come out in the order of sending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "transport/payload/depacketiser.h"

namespace tolvik::transport {

// The fields of an AU header, in bits (RFC 3640 section 3.2.1.1).
struct AuHeaderLayout {
  unsigned size = 0;
  unsigned index = 0;
  unsigned index_delta = 0;
  unsigned cts_delta = 0;
  unsigned dts_delta = 0;
  unsigned random_access = 0;
  unsigned stream_state = 0;
  unsigned auxiliary_size = 0;  // of the section between the headers and the units

  uint32_t unit_duration = 0;  // in ticks of the RTP clock

  // Without any, each payload is one unit with nothing in front of it but the auxiliary section.
  bool HasHeaders() const;
};

// Empty when a field is wider than the headers can hold.
std::optional<AuHeaderLayout> ParseAuHeaderLayout(const PayloadFormat& format);

class AacDepacketiser : public Depacketiser {
 public:
  explicit AacDepacketiser(const AuHeaderLayout& layout) : layout_(layout) {}

  void Push(const RtpPacket& packet, UnitWriter& writer) override;

 private:
  struct Fragmented {
    uint32_t timestamp = 0;
    size_t size = 0;
    size_t received = 0;
  };

  void PushFragment(const RtpPacket& packet, size_t unit_size, ByteView data, UnitWriter& writer);

  const AuHeaderLayout layout_;
  Fragmented fragmented_;
};

}  // namespace tolvik::transport
