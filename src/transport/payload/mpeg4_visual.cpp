#include "transport/payload/mpeg4_visual.h"

#include <string_view>

namespace tolvik::transport {

void Mpeg4VisualDepacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  constexpr std::string_view kStartCode{"\0\0\1", 3};

  // Within a unit a start code is only the next header. Under a new time stamp it begins the next
  // unit, and an open one, which then lost no packet, is whole although it had no marker.
  if (unfinished_ != packet.timestamp && AsText(packet.payload).starts_with(kStartCode)) {
    writer.Finish();
    writer.Begin(packet.timestamp);
  }
  writer.Append(packet.payload);

  unfinished_ = packet.timestamp;
  if (packet.marker) {
    unfinished_.reset();
    writer.Finish();
  }
}

}  // namespace tolvik::transport
