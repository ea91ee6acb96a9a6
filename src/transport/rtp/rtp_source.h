// Turns the RTP packets of one track into whole units with presentation times: NAL units without
// start codes, JFIF images, MPEG-4 Visual frames, AAC access units or plain payloads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "transport/payload/depacketiser.h"
#include "transport/rtp/framed_source.h"
#include "transport/rtp/packet_order.h"
#include "transport/rtp/reception_statistics.h"
#include "transport/rtp/rtp_timeline.h"
#include "transport/sdp/session_description.h"

namespace tolvik::transport {

// Frame handlers run inside Receive, and inside a request that follows a hold, so whoever calls
// either keeps the source alive meanwhile.
class RtpSource : public FramedSource, private UnitWriter {
 public:
  // A unit that has not ended by this size is dropped.
  static constexpr size_t kMaxUnitSize = 16 * 1024 * 1024;
  // What a held source keeps: the rest of a packet of many units, or of a batch of datagrams.
  static constexpr size_t kMaxKept = 1024 * 1024;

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

  // For a reader that is still busy with its last frame and will ask again: until it does, the
  // units that come are kept, and the next requests get them first. The transport leaves the
  // track's further packets where they are meanwhile (held), so a hold costs only what it has
  // already been given.
  void Hold() { held_ = true; }
  bool held() const { return held_; }

  // For RTCP.
  void Synchronise(uint32_t timestamp, WallTime time) { timeline_.Synchronise(timestamp, time); }
  std::optional<ReportBlock> TakeReportBlock() { return statistics_.TakeReportBlock(); }

 private:
  void OnPacket(const OrderedPacket& ordered);
  void ReportEmpty(uint32_t timestamp);

  void doGetNextFrame() override;
  void DeliverKept();
  void TakeOpenUnitOutOfKeeping();

  void Begin(uint32_t timestamp) override;
  void Append(ByteView bytes) override;
  void Finish() override;
  void Abandon() override;
  bool IsOpen() const override { return unit_.open; }

  struct Unit {
    bool open = false;
    bool kept = false;  // written to kept_bytes_, not to the reader's buffer
    uint32_t timestamp = 0;
    size_t size = 0;  // with what did not fit the reader's buffer
  };
  struct KeptUnit {
    size_t size;
    uint32_t timestamp;
    WallTime presentation_time;
  };

  const uint8_t payload_type_;
  const EmptyPayloads empty_payloads_;
  const std::unique_ptr<Depacketiser> depacketiser_;
  PacketOrder order_;
  ReceptionStatistics statistics_;
  RtpTimeline timeline_;
  Unit unit_;

  // Units that came while held, in order: kept_units_ from kept_next_ on are still to be delivered,
  // and their bytes lie one after the other in kept_bytes_ from kept_offset_ on. An open kept unit
  // is the last bytes.
  std::vector<uint8_t> kept_bytes_;
  std::vector<KeptUnit> kept_units_;
  size_t kept_next_ = 0;
  size_t kept_offset_ = 0;
  bool held_ = false;
  bool delivering_kept_ = false;
};

}  // namespace tolvik::transport
