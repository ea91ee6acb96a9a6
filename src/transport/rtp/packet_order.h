// Hands on the packets of one RTP stream in sequence, each once, and tells where some are missing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "transport/rtp/rtp_packet.h"
#include "util/clock.h"

namespace tolvik::transport {

// How the network brings packets. Over TCP there is no point in waiting for a missing one.
enum class Delivery { kInOrder, kAnyOrder };

struct OrderedPacket {
  RtpPacket packet;
  MonotonicTime arrival;
  bool first = false;        // of the stream, or after the sender started over
  unsigned lost_before = 0;  // since the one before
};

// A packet that came early and is kept until its turn. Its storage serves again and again.
class TransportBufferedPacket {
 public:
  void Keep(const RtpPacket& packet, MonotonicTime arrival);
  void appendData(ByteView bytes) { ByteWriter(payload_).Bytes(bytes); }

  bool waiting() const { return waiting_; }
  MonotonicTime arrival() const { return arrival_; }
  // Its payload stays valid until the next Keep.
  RtpPacket Release();

 private:
  RtpPacket header_;
  std::vector<uint8_t> payload_;
  MonotonicTime arrival_;
  bool waiting_ = false;
};

class PacketOrder {
 public:
  // A missing packet is waited for this long, and for this many packets after it.
  static constexpr std::chrono::milliseconds kPatience{100};
  static constexpr uint16_t kWindow = 64;

  using Handler = std::function<void(const OrderedPacket&)>;

  PacketOrder(Delivery delivery, Handler handler);

  void Push(const RtpPacket& packet, MonotonicTime arrival);

  // When GiveUpWaiting has work to do; the largest time while no packet is kept.
  MonotonicTime deadline() const;
  void GiveUpWaiting(MonotonicTime now);

 private:
  bool BelongsToStream(const RtpPacket& packet);
  void StartOver(const RtpPacket& packet);
  TransportBufferedPacket& SlotOf(uint16_t sequence) { return slots_[sequence % slots_.size()]; }
  void Advance();
  void ReleaseWhatIsDue();
  void HandOn(const RtpPacket& packet, MonotonicTime arrival);

  const Handler handler_;
  std::vector<TransportBufferedPacket> slots_;
  size_t kept_ = 0;

  std::optional<uint32_t> ssrc_;
  uint16_t expected_ = 0;
  std::optional<uint16_t> after_jump_;  // the number that would confirm a jump
  bool first_ = true;
  unsigned lost_ = 0;
};

}  // namespace tolvik::transport
