#include "transport/rtp/rtcp_instance.h"

#include <string>
#include <utility>

#include "transport/rtp/rtcp_packet.h"
#include "util/random.h"

namespace tolvik::transport {
namespace {

using NtpShortDuration = std::chrono::duration<int64_t, std::ratio<1, 65536>>;

// Spread (RFC 3550 section 6.2), so that streams that started together do not report together.
std::chrono::milliseconds ReportInterval() {
  return std::chrono::milliseconds(4500 + Random32() % 1000);
}

}  // namespace

TransportRTCPInstance::TransportRTCPInstance(FdSetTaskScheduler& scheduler, RtpSource& source,
                                             PacketSender send)
    : source_(source),
      send_(std::move(send)),
      ssrc_(Random32()),
      timer_(scheduler, [this] { SendReport(); }) {}

void TransportRTCPInstance::Start() { timer_.Start(ReportInterval()); }

void TransportRTCPInstance::injectReport(ByteView compound, MonotonicTime arrival) {
  // Whatever its SSRC: a track has one sender, and some cameras give its reports another number.
  const std::optional<SenderReport> report = FindSenderReport(compound);
  if (!report || report->ntp_time == 0) return;
  last_sender_report_ = {report->ntp_time, arrival};
  source_.Synchronise(report->rtp_timestamp, NtpToWallTime(report->ntp_time));
}

void TransportRTCPInstance::SendReport() {
  Start();
  if (!sends_reports_) return;

  std::optional<ReportBlock> block = source_.TakeReportBlock();
  if (block && last_sender_report_) {
    const auto delay = std::chrono::floor<std::chrono::milliseconds>(MonotonicNow() -
                                                                     last_sender_report_->arrival);
    block->last_sender_report = static_cast<uint32_t>(last_sender_report_->ntp_time >> 16);
    block->delay_since_sender_report = std::chrono::duration_cast<NtpShortDuration>(delay).count();
  }
  send_(BuildReceiverReport(ssrc_, block, "tolvik-" + std::to_string(ssrc_)));
}

}  // namespace tolvik::transport
