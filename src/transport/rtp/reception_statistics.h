// What a receiver report says about one stream (RFC 3550 appendices A.3 and A.8).
#pragma once

#include <cstdint>
#include <optional>

#include "transport/rtp/packet_order.h"
#include "transport/rtp/rtcp_packet.h"

namespace tolvik::transport {

class ReceptionStatistics {
 public:
  explicit ReceptionStatistics(uint32_t clock_rate) : clock_rate_(clock_rate) {}

  void Count(const OrderedPacket& ordered);

  // Without the two fields about sender reports. Empty when nothing came since the last one.
  std::optional<ReportBlock> TakeReportBlock();

 private:
  uint32_t clock_rate_;
  uint32_t ssrc_ = 0;
  uint32_t highest_sequence_ = 0;  // with the count of its wraps
  int64_t lost_ = 0;
  int64_t lost_since_report_ = 0;
  int64_t received_since_report_ = 0;

  double jitter_ = 0;  // in ticks of the RTP clock
  MonotonicTime last_arrival_;
  uint32_t last_timestamp_ = 0;
};

}  // namespace tolvik::transport
