// MPEG-4 Visual (RFC 6416 section 5): a unit runs from a start code to the marker bit.
#pragma once

#include <cstdint>
#include <optional>

#include "transport/payload/depacketiser.h"

namespace tolvik::transport {

class Mpeg4VisualDepacketiser : public Depacketiser {
 public:
  void Push(const RtpPacket& packet, UnitWriter& writer) override;

 private:
  std::optional<uint32_t> unfinished_;  // the time stamp of a unit whose marker has not come
};

}  // namespace tolvik::transport
