// Takes the units of a codec out of RTP payloads.
#pragma once

#include <cstdint>
#include <memory>

#include "transport/rtp/rtp_packet.h"
#include "transport/sdp/session_description.h"
#include "util/bytes.h"

namespace tolvik::transport {

// Where units are put together, one at a time. The writer abandons the open unit when a packet was
// lost. While none is open, Append and Finish do nothing, so the rest of such a unit just passes.
class UnitWriter {
 public:
  virtual ~UnitWriter() = default;

  // Abandons a unit that is still open.
  virtual void Begin(uint32_t timestamp) = 0;
  virtual void Append(ByteView bytes) = 0;
  // Delivers the unit, unless it is empty.
  virtual void Finish() = 0;
  virtual void Abandon() = 0;
  virtual bool IsOpen() const = 0;

  void WriteWhole(uint32_t timestamp, ByteView unit) {
    Begin(timestamp);
    Append(unit);
    Finish();
  }
};

class Depacketiser {
 public:
  virtual ~Depacketiser() = default;

  // Packets come in sequence.
  virtual void Push(const RtpPacket& packet, UnitWriter& writer) = 0;
};

// Null when the format's parameters make no sense. For a codec that needs no depacketiser, or has
// none here, each payload is a unit.
std::unique_ptr<Depacketiser> CreateDepacketiser(const PayloadFormat& format,
                                                 PictureSize described_size = {});

}  // namespace tolvik::transport
