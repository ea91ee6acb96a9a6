#include "transport/payload/aac.h"

#include <algorithm>

#include "media/video/bit_reader.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

constexpr unsigned kWidestField = 32;
constexpr uint32_t kAacFrameSamples = 1024;

size_t BitsToBytes(size_t bits) { return (bits + 7) / 8; }

// Reads the AU header section, which tells its own length in bits.
class AuHeaders {
 public:
  AuHeaders(const AuHeaderLayout& layout, ByteReader& payload)
      : layout_(layout), bits_left_(payload.U16()), bits_(payload.Take(BitsToBytes(bits_left_))) {}

  // The size that the next header gives. Empty after the last whole one.
  std::optional<size_t> NextSize() {
    const size_t size = Read(layout_.size);
    Read(first_ ? layout_.index : layout_.index_delta);
    if (layout_.cts_delta > 0 && Read(1)) Read(layout_.cts_delta);
    if (layout_.dts_delta > 0 && Read(1)) Read(layout_.dts_delta);
    Read(layout_.random_access);
    Read(layout_.stream_state);
    first_ = false;
    if (bits_left_ < 0 || !bits_.ok()) return std::nullopt;
    return size;
  }

 private:
  uint32_t Read(unsigned count) {
    bits_left_ -= static_cast<int>(count);
    return bits_.ReadBits(count);
  }

  const AuHeaderLayout& layout_;
  int bits_left_;
  BitReader bits_;
  bool first_ = true;
};

void SkipAuxiliarySection(const AuHeaderLayout& layout, ByteReader& payload) {
  const size_t data_bits = BitReader(payload.rest()).ReadBits(layout.auxiliary_size);
  payload.Skip(BitsToBytes(layout.auxiliary_size + data_bits));
}

// The two AAC modes fix three of the widths, and not every camera repeats them.
AuHeaderLayout LayoutOfMode(std::string_view mode) {
  if (EqualsIgnoringCase(mode, "AAC-hbr")) return {.size = 13, .index = 3, .index_delta = 3};
  if (EqualsIgnoringCase(mode, "AAC-lbr")) return {.size = 6, .index = 2, .index_delta = 2};
  return {};
}

}  // namespace

std::optional<AuHeaderLayout> ParseAuHeaderLayout(const PayloadFormat& format) {
  const auto number = [&](std::string_view key, unsigned absent = 0) -> unsigned {
    return SaturateToInt(ParseDecimal(format.Parameter(key)).value_or(absent));
  };
  const AuHeaderLayout mode = LayoutOfMode(format.Parameter("mode"));
  const AuHeaderLayout layout{.size = number("sizeLength", mode.size),
                              .index = number("indexLength", mode.index),
                              .index_delta = number("indexDeltaLength", mode.index_delta),
                              .cts_delta = number("CTSDeltaLength"),
                              .dts_delta = number("DTSDeltaLength"),
                              .random_access = number("randomAccessIndication"),
                              .stream_state = number("streamStateIndication"),
                              .auxiliary_size = number("auxiliaryDataSizeLength"),
                              .unit_duration = number("constantDuration", kAacFrameSamples)};
  const unsigned widest =
      std::max({layout.size, layout.index, layout.index_delta, layout.cts_delta, layout.dts_delta,
                layout.random_access, layout.stream_state, layout.auxiliary_size});
  if (widest > kWidestField) return std::nullopt;
  return layout;
}

bool AuHeaderLayout::HasHeaders() const {
  return size + index + index_delta + cts_delta + dts_delta + random_access + stream_state > 0;
}

void AacDepacketiser::Push(const RtpPacket& packet, UnitWriter& writer) {
  ByteReader payload(packet.payload);
  std::optional<AuHeaders> headers;
  // RFC 3640 section 3.2.1: a header of no bits leaves out the whole section.
  if (layout_.HasHeaders()) headers.emplace(layout_, payload);
  SkipAuxiliarySection(layout_, payload);
  if (!payload.ok()) return;
  // With no sizes to tell them apart, a payload holds one unit.
  if (layout_.size == 0) return writer.WriteWhole(packet.timestamp, payload.rest());

  std::optional<size_t> size = headers->NextSize();
  if (!size) return;

  // The header of a fragment gives the size of the whole unit.
  if (*size > payload.rest().size()) return PushFragment(packet, *size, payload.rest(), writer);

  for (uint32_t timestamp = packet.timestamp; size && payload.ok(); size = headers->NextSize()) {
    writer.WriteWhole(timestamp, payload.Take(*size));
    timestamp += layout_.unit_duration;
  }
}

// Nothing marks the first fragment. A unit that lost it never reaches its size, and is dropped.
void AacDepacketiser::PushFragment(const RtpPacket& packet, size_t unit_size, ByteView data,
                                   UnitWriter& writer) {
  if (!writer.IsOpen() || packet.timestamp != fragmented_.timestamp ||
      unit_size != fragmented_.size) {
    fragmented_ = {.timestamp = packet.timestamp, .size = unit_size};
    writer.Begin(packet.timestamp);
  }
  writer.Append(data);
  fragmented_.received += data.size();

  if (fragmented_.received == unit_size) {
    writer.Finish();
  } else if (packet.marker || fragmented_.received > unit_size) {
    writer.Abandon();
  }
}

}  // namespace tolvik::transport
