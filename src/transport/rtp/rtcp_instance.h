// The RTCP of one received track: takes the camera's sender reports and sends receiver reports.
#pragma once

#include <cstdint>
#include <optional>

#include "transport/rtp/rtp_packet.h"
#include "transport/rtp/rtp_source.h"
#include "transport/scheduler.h"

namespace tolvik::transport {

class TransportRTCPInstance {
 public:
  TransportRTCPInstance(FdSetTaskScheduler& scheduler, RtpSource& source, PacketSender send);

  // Whether a receiver report goes out about every five seconds. On at first.
  void SetSendsReceiverReports(bool on) { sends_reports_ = on; }
  bool SendsReceiverReports() const { return sends_reports_; }

  void Start();
  void Stop() { timer_.Stop(); }

  // A compound packet from the camera.
  void injectReport(ByteView compound, MonotonicTime arrival);

 private:
  struct LastSenderReport {
    uint64_t ntp_time;
    MonotonicTime arrival;
  };

  void SendReport();

  RtpSource& source_;
  const PacketSender send_;
  const uint32_t ssrc_;
  bool sends_reports_ = true;
  std::optional<LastSenderReport> last_sender_report_;
  Timer timer_;
};

}  // namespace tolvik::transport
