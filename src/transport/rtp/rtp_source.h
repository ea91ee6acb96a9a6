// Turns the RTP packets of one track into whole units with presentation times: NAL units without
// start codes, JFIF images, MPEG-4 Visual frames, AAC access units or plain payloads.
#pragma once

#include "transport/rtp/framed_source.h"

namespace tolvik::transport {

class RtpSource : public FramedSource {
 public:
  // Whether the time of the latest frame is on the camera's clock, which a sender report gave.
  // Until then times are on ours, counted from the arrival of the first packet.
  bool hasBeenSynchronizedUsingRTCP() const;
};

}  // namespace tolvik::transport
