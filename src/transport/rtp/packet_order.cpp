#include "transport/rtp/packet_order.h"

#include <algorithm>
#include <utility>

namespace tolvik::transport {
namespace {

// RFC 3550 appendix A.1: further off than this, a number is not of the same run.
constexpr int kMaxDropout = 3000;
constexpr int kMaxMisorder = 256;

}  // namespace

void TransportBufferedPacket::Keep(const RtpPacket& packet, MonotonicTime arrival) {
  header_ = packet;
  payload_.clear();
  appendData(packet.payload);
  arrival_ = arrival;
  waiting_ = true;
}

RtpPacket TransportBufferedPacket::Release() {
  waiting_ = false;
  header_.payload = payload_;
  return header_;
}

PacketOrder::PacketOrder(Delivery delivery, Handler handler)
    : handler_(std::move(handler)), slots_(delivery == Delivery::kAnyOrder ? kWindow : 1) {}

void PacketOrder::Push(const RtpPacket& packet, MonotonicTime arrival) {
  if (!BelongsToStream(packet)) return;
  while (static_cast<uint16_t>(packet.sequence - expected_) >= slots_.size()) Advance();

  if (packet.sequence == expected_) {
    HandOn(packet, arrival);
  } else if (TransportBufferedPacket& slot = SlotOf(packet.sequence); !slot.waiting()) {
    slot.Keep(packet, arrival);
    ++kept_;
  }
  ReleaseWhatIsDue();
}

// False for a packet that is late or a duplicate, and for a single one far off.
bool PacketOrder::BelongsToStream(const RtpPacket& packet) {
  const int distance = static_cast<int16_t>(packet.sequence - expected_);
  const bool same_run =
      ssrc_ == packet.ssrc && distance >= -kMaxMisorder && distance <= kMaxDropout;
  const std::optional<uint16_t> confirming = std::exchange(after_jump_, std::nullopt);
  if (same_run) return distance >= 0;

  if (ssrc_ == packet.ssrc && packet.sequence != confirming) {
    after_jump_ = packet.sequence + 1;
    return false;
  }
  StartOver(packet);
  return true;
}

void PacketOrder::StartOver(const RtpPacket& packet) {
  while (kept_ > 0) Advance();
  ssrc_ = packet.ssrc;
  expected_ = packet.sequence;
  first_ = true;
  lost_ = 0;
}

// Goes on to the next number: with the expected packet if that is kept, else without it.
void PacketOrder::Advance() {
  TransportBufferedPacket& slot = SlotOf(expected_);
  if (slot.waiting()) {
    --kept_;
    HandOn(slot.Release(), slot.arrival());
  } else {
    ++expected_;
    ++lost_;
  }
}

void PacketOrder::ReleaseWhatIsDue() {
  while (kept_ > 0 && SlotOf(expected_).waiting()) Advance();
}

void PacketOrder::HandOn(const RtpPacket& packet, MonotonicTime arrival) {
  ++expected_;
  handler_({packet, arrival, std::exchange(first_, false), std::exchange(lost_, 0)});
}

MonotonicTime PacketOrder::deadline() const {
  MonotonicTime earliest = MonotonicTime::max();
  if (kept_ == 0) return earliest;
  for (const TransportBufferedPacket& slot : slots_) {
    if (slot.waiting()) earliest = std::min(earliest, slot.arrival() + kPatience);
  }
  return earliest;
}

void PacketOrder::GiveUpWaiting(MonotonicTime now) {
  while (deadline() <= now) Advance();
  ReleaseWhatIsDue();
}

}  // namespace tolvik::transport
