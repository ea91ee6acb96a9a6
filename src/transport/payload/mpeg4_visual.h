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
  // Whether the unit, which so far holds `zeros_` zero bytes and nothing else, may still begin
  // with a start code once `payload` is added to it.
  bool MayBeginWithStartCode(ByteView payload);

  std::optional<uint32_t> under_way_;  // the time stamp of the unit that is open
  size_t packets_ = 0;                 // in that unit
  size_t zeros_ = 0;                   // while they are all that the unit holds
};

}  // namespace tolvik::transport
