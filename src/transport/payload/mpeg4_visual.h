// MPEG-4 Visual (RFC 6416 section 5): a unit is the packets of one time stamp, from a start code
// to the marker bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "transport/payload/depacketiser.h"

namespace tolvik::transport {

class Mpeg4VisualDepacketiser : public Depacketiser {
 public:
  void Push(const RtpPacket& packet, UnitWriter& writer) override;

 private:
  std::optional<uint32_t> under_way_;  // the time stamp of the unit that is open
  size_t packets_ = 0;                 // in that unit
};

}  // namespace tolvik::transport
