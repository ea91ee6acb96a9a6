// Turns the RTP packets of one track into whole units with presentation times: NAL units without
// start codes, JFIF images, MPEG-4 Visual frames, AAC access units or plain payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "transport/payload/depacketiser.h"
#include "transport/rtp/framed_source.h"
#include "transport/rtp/packet_order.h"
#include "transport/rtp/reception_statistics.h"
#include "transport/rtp/rtp_timeline.h"
#include "transport/sdp/session_description.h"

namespace tolvik::transport {

// Frame handlers run inside Receive, so whoever calls it keeps the source alive meanwhile.
class RtpSource : public FramedSource, private UnitWriter {
 public:
  // A unit that has not ended by this size is dropped.
  static constexpr size_t kMaxUnitSize = 16 * 1024 * 1024;

  // Whether a payload of no bytes between units becomes a frame of no bytes. Elsewhere, and on
  // a track that does not report them, it is skipped.
  enum class EmptyPayloads { kSkipped, kReported };

  RtpSource(const PayloadFormat& format, std::unique_ptr<Depacketiser> depacketiser,
            Delivery delivery, EmptyPayloads empty_payloads = EmptyPayloads::kSkipped);

  // Whether the time of the latest frame is on the camera's clock, which a sender report gave.
  // Until then times are on ours, counted from the arrival of the first frame.
  bool hasBeenSynchronizedUsingRTCP() const { return timeline_.synchronised(); }
  double NormalPlayTime(WallTime time) const { return timeline_.NormalPlayTime(time); }

  void Receive(ByteView bytes, MonotonicTime arrival);
  PacketOrder& order() { return order_; }

  // For RTCP.
  void Synchronise(uint32_t timestamp, WallTime time) { timeline_.Synchronise(timestamp, time); }
  std::optional<ReportBlock> TakeReportBlock() { return statistics_.TakeReportBlock(); }

 private:
  void OnPacket(const OrderedPacket& ordered);
  void ReportEmpty(uint32_t timestamp);

  // What was written so far lies in another request's buffer.
  void doGetNextFrame() override { Abandon(); }

  void Begin(uint32_t timestamp) override;
  void Append(ByteView bytes) override;
  void Finish() override;
  void Abandon() override { unit_.open = false; }
  bool IsOpen() const override { return unit_.open; }

  struct Unit {
    bool open = false;
    uint32_t timestamp = 0;
    size_t size = 0;  // with what did not fit the reader's buffer
  };

  const uint8_t payload_type_;
  const EmptyPayloads empty_payloads_;
  const std::unique_ptr<Depacketiser> depacketiser_;
  PacketOrder order_;
  ReceptionStatistics statistics_;
  RtpTimeline timeline_;
  Unit unit_;
};

}  // namespace tolvik::transport
