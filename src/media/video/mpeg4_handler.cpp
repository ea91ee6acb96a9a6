#include "media/video/mpeg4_handler.h"

#include <vector>

#include "media/video/mpeg4_start_codes.h"
#include "media/video/mpeg4_vol.h"

namespace tolvik {
namespace {

using namespace mpeg4;

constexpr uint32_t kDefaultWidth = 640;
constexpr uint32_t kDefaultHeight = 480;

uint8_t StartCodeValue(ByteView header) { return header[kPrefix.size()]; }
bool IsLayer(uint8_t value) { return value >= kFirstLayer && value <= kLastLayer; }

// `bytes` from the first start code with a wanted value on, or nothing. At least one byte follows
// the code.
ByteView FindHeader(ByteView bytes, bool (*wanted)(uint8_t value)) {
  const std::string_view text = AsText(bytes);
  for (size_t at = text.find(kPrefix); at != std::string_view::npos;
       at = text.find(kPrefix, at + 1)) {
    const ByteView header = bytes.subspan(at);
    if (header.size() > kStartCodeSize && wanted(StartCodeValue(header))) return header;
  }
  return {};
}

ByteView FindVop(ByteView bytes) {
  return FindHeader(bytes, [](uint8_t value) { return value == kVop; });
}

// `rest` is the end of `bytes`.
ByteView Before(ByteView rest, ByteView bytes) { return bytes.first(bytes.size() - rest.size()); }

// The first layer header, or nothing when no other header marks its end.
ByteView FindWholeLayerHeader(ByteView frame) {
  const ByteView layer = FindHeader(frame, IsLayer);
  if (layer.empty()) return {};
  const ByteView next = FindHeader(layer.subspan(kStartCodeSize), [](uint8_t) { return true; });
  return next.empty() ? ByteView() : Before(next, layer);
}

unsigned HexDigitValue(char digit) {
  constexpr unsigned kNotADigit = 48;
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return kNotADigit;
}

}  // namespace

Mpeg4PacketHandler::Mpeg4PacketHandler(MediaBuffer& output, MediaBuffer* user_data)
    : VideoMediaSessionPacketHandler(output, user_data, CodecType::kMpeg4,
                                     {.bytes_per_pixel = 0.375, .minimum = 76'800}) {}

void Mpeg4PacketHandler::SetConfigFromHex(std::string_view text) {
  std::vector<uint8_t> headers;
  for (; text.size() >= 2; text.remove_prefix(2)) {
    headers.push_back(static_cast<uint8_t>(HexDigitValue(text[0]) << 4 | HexDigitValue(text[1])));
  }
  StoreConfig(headers);
}

FrameType Mpeg4PacketHandler::CodingTypeToFrameType(int coding_type) const {
  constexpr FrameType kTypes[] = {FrameType::kI, FrameType::kP, FrameType::kB, FrameType::kS};
  return kTypes[static_cast<uint8_t>(coding_type) >> 6];
}

FrameType Mpeg4PacketHandler::VopType(ByteView vop) const {
  return CodingTypeToFrameType(vop[kStartCodeSize]);
}

size_t Mpeg4PacketHandler::ProcessPayload(ByteView payload, uint64_t timestamp) {
  StampFrame(timestamp, pending_tag());
  if (!BeginsWithStartCode(payload)) return 0;

  const uint8_t value = StartCodeValue(payload);
  if (IsConfiguration(value)) return OnHeaders(payload);
  if (value == kGroup) return OnGroup(payload);
  if (value == kVop && payload.size() > kStartCodeSize) return OnVop(payload, payload);
  if (value == kUserData) StoreUserData(payload);
  return 0;
}

// Whatever headers come in the stream are its configuration from now on, whether a VOP follows
// them or not: a camera may send them only there, and not in its description.
size_t Mpeg4PacketHandler::OnHeaders(ByteView payload) {
  const ByteView vop = FindVop(payload);
  const ByteView end =
      FindHeader(payload, [](uint8_t value) { return value == kGroup || value == kVop; });
  StoreConfig(Before(end, payload));
  if (vop.empty()) return 0;
  const FrameType type = VopType(vop);
  if (type == FrameType::kI) MarkReady();
  return Deliver(payload.size(), type);
}

size_t Mpeg4PacketHandler::OnGroup(ByteView payload) {
  const ByteView vop = FindVop(payload.subspan(kStartCodeSize));
  if (vop.empty() || config_.empty() || VopType(vop) != FrameType::kI) return 0;
  return OnVop(payload, vop);
}

size_t Mpeg4PacketHandler::OnVop(ByteView payload, ByteView vop) {
  const FrameType type = VopType(vop);
  if (type != FrameType::kI || config_.empty()) return Deliver(payload.size(), type);
  const size_t size = Prepend(config_.bytes(), payload.size());
  if (size == 0) return 0;
  MarkReady();
  return Deliver(size, type);
}

size_t Mpeg4PacketHandler::Deliver(size_t size, FrameType type) {
  SetFrameType(type);
  if (type == FrameType::kI) ParseVolSize(Payload(size));
  return size;
}

void Mpeg4PacketHandler::ParseVolSize(ByteView frame) {
  const ByteView header = FindWholeLayerHeader(frame);
  if (header.empty()) {
    SetPictureSize(kDefaultWidth, kDefaultHeight);
    SetFrameRate(kDefaultFrameRate);
    return;
  }
  Mpeg4VolParser vol;
  vol.ParseVol(header);
  SetPictureSize(vol.width, vol.height);
  if (vol.vop_time_increment_resolution != 0 && vol.fixed_vop_time_increment != 0) {
    SetFrameRate(vol.vop_time_increment_resolution / vol.fixed_vop_time_increment);
  }
}

}  // namespace tolvik
