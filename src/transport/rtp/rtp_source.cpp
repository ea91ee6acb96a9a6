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

// A request after a hold takes what was kept first. What was written so far of an unkept unit lies
// in another request's buffer.
void RtpSource::doGetNextFrame() {
  held_ = false;
  if (delivering_kept_) return;  // the loop of DeliverKept meets it
  if (!unit_.kept) Abandon();
  DeliverKept();
}

// A unit to each request, from a loop and not from inside the request before, since the rest of a
// packet may be thousands of units.
void RtpSource::DeliverKept() {
  if (delivering_kept_) return;
  delivering_kept_ = true;
  while (isCurrentlyAwaitingData() && kept_next_ < kept_units_.size()) {
    const KeptUnit unit = kept_units_[kept_next_++];
    const std::span<uint8_t> buffer = GrowDestination(unit.size);
    const size_t size = std::min(unit.size, buffer.size());
    std::copy_n(kept_bytes_.begin() + static_cast<ptrdiff_t>(kept_offset_), size, buffer.begin());
    kept_offset_ += unit.size;
    afterGetting({.size = size,
                  .truncated_bytes = unit.size - size,
                  .presentation_time = unit.presentation_time,
                  .rtp_timestamp = unit.timestamp});
  }
  delivering_kept_ = false;
  if (kept_next_ == kept_units_.size() && isCurrentlyAwaitingData()) TakeOpenUnitOutOfKeeping();
}

// A unit that began while held, and goes on in packets that come after it, goes on in the reader's
// buffer.
void RtpSource::TakeOpenUnitOutOfKeeping() {
  if (unit_.open && unit_.kept) {
    const std::span<uint8_t> buffer = GrowDestination(unit_.size);
    std::copy_n(kept_bytes_.end() - static_cast<ptrdiff_t>(unit_.size),
                std::min(unit_.size, buffer.size()), buffer.begin());
    unit_.kept = false;
  }
  kept_bytes_.clear();
  kept_units_.clear();
  kept_next_ = 0;
  kept_offset_ = 0;
}

void RtpSource::Begin(uint32_t timestamp) {
  Abandon();
  const bool keep = held_ || kept_next_ < kept_units_.size();
  unit_ = {.open = keep || isCurrentlyAwaitingData(), .kept = keep, .timestamp = timestamp};
}

void RtpSource::Append(ByteView bytes) {
  const bool too_large = unit_.kept ? kept_bytes_.size() - kept_offset_ + bytes.size() > kMaxKept
                                    : unit_.size + bytes.size() > kMaxUnitSize;
  if (too_large) Abandon();
  if (!unit_.open) return;
  unit_.size += bytes.size();
  if (unit_.kept) {
    kept_bytes_.insert(kept_bytes_.end(), bytes.begin(), bytes.end());
    return;
  }
  const size_t written = unit_.size - bytes.size();
  const std::span<uint8_t> buffer = GrowDestination(unit_.size);
  const std::span<uint8_t> room = buffer.subspan(std::min(written, buffer.size()));
  std::copy_n(bytes.begin(), std::min(bytes.size(), room.size()), room.begin());
}

void RtpSource::Finish() {
  if (!std::exchange(unit_.open, false) || unit_.size == 0) return;
  if (unit_.kept) {
    unit_.kept = false;
    kept_units_.push_back({unit_.size, unit_.timestamp, timeline_.TimeOf(unit_.timestamp)});
    return DeliverKept();
  }
  const size_t size = std::min(unit_.size, destination().size());
  afterGetting({.size = size,
                .truncated_bytes = unit_.size - size,
                .presentation_time = timeline_.TimeOf(unit_.timestamp),
                .rtp_timestamp = unit_.timestamp});
}

// The bytes of an open kept unit are the last ones kept.
void RtpSource::Abandon() {
  if (unit_.open && unit_.kept) kept_bytes_.resize(kept_bytes_.size() - unit_.size);
  unit_.open = false;
  unit_.kept = false;
}

}  // namespace tolvik::transport
