// H.264 (RFC 6184) and H.265 (RFC 7798), which pack their NAL units alike: one in a packet,
// several in a packet, or one over several packets. Units come out in the order of sending.
#pragma once

#include "transport/payload/depacketiser.h"

namespace tolvik::transport {

class H264Depacketiser : public Depacketiser {
 public:
  void Push(const RtpPacket& packet, UnitWriter& writer) override;
};

class H265Depacketiser : public Depacketiser {
 public:
  // `numbered`: the units carry decoding order numbers, which are skipped.
  explicit H265Depacketiser(bool numbered) : numbered_(numbered) {}

  void Push(const RtpPacket& packet, UnitWriter& writer) override;

 private:
  const bool numbered_;
};

}  // namespace tolvik::transport
