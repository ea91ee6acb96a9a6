// The RTCP packets that a receiver reads and writes (RFC 3550 section 6).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/bytes.h"
#include "util/clock.h"

namespace tolvik::transport {

struct SenderReport {
  uint32_t ssrc = 0;
  uint64_t ntp_time = 0;  // 0: the sender has no clock
  uint32_t rtp_timestamp = 0;
};

// The first sender report in a compound packet, as far as that is well formed.
std::optional<SenderReport> FindSenderReport(ByteView compound);

WallTime NtpToWallTime(uint64_t ntp_time);

struct ReportBlock {
  uint32_t ssrc = 0;
  uint8_t fraction_lost = 0;  // in 1/256, since the last report
  int64_t packets_lost = 0;
  uint32_t highest_sequence = 0;
  uint32_t jitter = 0;
  uint32_t last_sender_report = 0;
  uint32_t delay_since_sender_report = 0;  // in 1/65536 s
};

// A receiver report and the CNAME that must go with it.
std::vector<uint8_t> BuildReceiverReport(uint32_t own_ssrc, const std::optional<ReportBlock>& block,
                                         std::string_view cname);

}  // namespace tolvik::transport
