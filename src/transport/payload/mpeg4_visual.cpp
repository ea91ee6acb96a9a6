#include "transport/payload/mpeg4_visual.h"

#include <algorithm>

#include "media/video/mpeg4_start_codes.h"

namespace tolvik::transport {

void Mpeg4VisualDepacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  // All packets of a frame share its time stamp, so a new one ends the open unit, which then lost
  // no packet and is whole although it had no marker. Within a unit a start code is only the next
  // header; a packet that continues no unit is of a frame whose start was lost.
  if (under_way_ != packet.timestamp) {
    // A unit of zero bytes alone was the start of a start code that never came.
    if (zeros_ > 0) {
      writer.Abandon();
    } else {
      writer.Finish();
    }
    under_way_.reset();
  }
  // RFC 6416 section 5.2 asks for packets that begin at a start code or a resynchronisation
  // marker, but some servers cut a start code in two. It is the unit's bytes that tell.
  if (under_way_ && zeros_ > 0 && !MayBeginWithStartCode(packet.payload)) {
    writer.Abandon();
    under_way_.reset();
  }
  if (!under_way_) {
    zeros_ = 0;
    if (!MayBeginWithStartCode(packet.payload)) return;
    writer.Begin(packet.timestamp);
    under_way_ = packet.timestamp;
    packets_ = 0;
  }
  writer.Append(packet.payload);
  ++packets_;

  // Some servers mark the first packet of a session, which holds the headers and the start of an
  // I-VOP, and send the rest of it under the same time stamp. Such a unit waits for the next
  // packet to show whether it goes on; every other marker is believed at once.
  const bool may_go_on = packets_ == 1 && mpeg4::BeginsWithConfiguration(packet.payload);
  if (packet.marker && zeros_ > 0) {
    writer.Abandon();
    under_way_.reset();
  } else if (packet.marker && !may_go_on) {
    under_way_.reset();
    writer.Finish();
  }
}

bool Mpeg4VisualDepacketiser::MayBeginWithStartCode(ByteView payload) {
  if (AsText(payload).starts_with(mpeg4::kPrefix.substr(zeros_))) {
    zeros_ = 0;
    return true;
  }
  const bool only_zeros = std::ranges::all_of(payload, [](uint8_t byte) { return byte == 0; });
  if (payload.empty() || !only_zeros || zeros_ + payload.size() >= mpeg4::kPrefix.size()) {
    return false;
  }
  zeros_ += payload.size();
  return true;
}

}  // namespace tolvik::transport
