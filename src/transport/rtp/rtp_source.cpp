#include "transport/rtp/rtp_source.h"

#include <algorithm>
#include <utility>

namespace tolvik::transport {

RtpSource::RtpSource(const PayloadFormat& format, std::unique_ptr<Depacketiser> depacketiser,
                     Delivery delivery, EmptyPayloads empty_payloads)
    : payload_type_(format.payload_type),
      empty_payloads_(empty_payloads),
      depacketiser_(std::move(depacketiser)),
      order_(delivery, [this](const OrderedPacket& ordered) { OnPacket(ordered); }),
      statistics_(format.clock_rate),
      timeline_(format.clock_rate) {}

void RtpSource::Receive(ByteView bytes, MonotonicTime arrival) {
  if (const std::optional<RtpPacket> packet = ParseRtpPacket(bytes)) order_.Push(*packet, arrival);
}

void RtpSource::OnPacket(const OrderedPacket& ordered) {
  statistics_.Count(ordered);
  if (ordered.first) timeline_.Restart();
  if (ordered.first || ordered.lost_before > 0) Abandon();
  // Other types, such as comfort noise, share the sequence numbers but not the format.
  if (ordered.packet.payload_type != payload_type_) return;
  if (ordered.packet.payload.empty() && !unit_.open &&
      empty_payloads_ == EmptyPayloads::kReported) {
    return ReportEmpty(ordered.packet.timestamp);
  }
  depacketiser_->Push(ordered.packet, *this);
}

void RtpSource::ReportEmpty(uint32_t timestamp) {
  const WallTime time = timeline_.TimeOf(timestamp);
  if (isCurrentlyAwaitingData()) afterGetting({.size = 0, .presentation_time = time});
}

void RtpSource::Begin(uint32_t timestamp) {
  unit_ = {.open = isCurrentlyAwaitingData(), .timestamp = timestamp};
}

void RtpSource::Append(ByteView bytes) {
  if (unit_.size + bytes.size() > kMaxUnitSize) Abandon();
  if (!unit_.open) return;
  const std::span<uint8_t> buffer = GrowDestination(unit_.size + bytes.size());
  const std::span<uint8_t> room = buffer.subspan(std::min(unit_.size, buffer.size()));
  std::copy_n(bytes.begin(), std::min(bytes.size(), room.size()), room.begin());
  unit_.size += bytes.size();
}

void RtpSource::Finish() {
  if (!std::exchange(unit_.open, false) || unit_.size == 0) return;
  const size_t size = std::min(unit_.size, destination().size());
  afterGetting({.size = size,
                .truncated_bytes = unit_.size - size,
                .presentation_time = timeline_.TimeOf(unit_.timestamp),
                .rtp_timestamp = unit_.timestamp});
}

}  // namespace tolvik::transport
