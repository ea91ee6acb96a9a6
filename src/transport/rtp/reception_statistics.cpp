#include "transport/rtp/reception_statistics.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik::transport {

void ReceptionStatistics::Count(const OrderedPacket& ordered) {
  const RtpPacket& packet = ordered.packet;
  if (ordered.first) {
    *this = ReceptionStatistics(clock_rate_);
    ssrc_ = packet.ssrc;
    highest_sequence_ = packet.sequence;
  } else {
    highest_sequence_ += 1 + ordered.lost_before;
    const std::chrono::duration<double> waited = ordered.arrival - last_arrival_;
    const auto sent_apart = static_cast<int32_t>(packet.timestamp - last_timestamp_);
    jitter_ += (std::abs(waited.count() * clock_rate_ - sent_apart) - jitter_) / 16;
  }
  lost_ += ordered.lost_before;
  lost_since_report_ += ordered.lost_before;
  ++received_since_report_;
  last_arrival_ = ordered.arrival;
  last_timestamp_ = packet.timestamp;
}

std::optional<ReportBlock> ReceptionStatistics::TakeReportBlock() {
  const int64_t received = std::exchange(received_since_report_, 0);
  const int64_t lost = std::exchange(lost_since_report_, 0);
  if (received == 0) return std::nullopt;
  return ReportBlock{.ssrc = ssrc_,
                     .fraction_lost = static_cast<uint8_t>(lost * 256 / (lost + received)),
                     .packets_lost = lost_,
                     .highest_sequence = highest_sequence_,
                     .jitter = static_cast<uint32_t>(std::min<double>(jitter_, UINT32_MAX))};
}

}  // namespace tolvik::transport
