/*
 * Cuts each picture of a clip into RTP packets in the constructor and joins them in one string,
 * next to the offsets of their RTP headers. Frame picks the picture by the stamp's number,
 * wrapping round at the end of the clip, and writes into that string in place. The view it returns
 * is therefore overwritten when the same picture is sent again, whoever the client is.
 */
#include "support/replay/packetised_clip.h"

namespace tolvik::test {
namespace {

constexpr size_t kPrefixSize = 4;  // '$', the channel and a length: RFC 2326 section 10.12
constexpr size_t kRtpHeaderSize = 12;
constexpr size_t kFragmentSize = 1400;
constexpr uint32_t kTicksPerFrame = 90'000 / kReplayFrameRate;

constexpr int kFuA = 28;
constexpr int kFirstFragment = 0x80;
constexpr int kLastFragment = 0x40;

void PutBigEndian(char* destination, size_t width, uint32_t value) {
  for (; width-- > 0; value >>= 8) destination[width] = static_cast<char>(value);
}

}  // namespace

PacketisedClip::PacketisedClip(const Clip& clip) {
  for (const Clip::Picture& picture : clip.pictures()) {
    Packets& packets = pictures_.emplace_back();
    for (const std::string& unit : picture.units) {
      packets.AddUnit(unit, &unit == &picture.units.back());
    }
  }
}

std::string_view PacketisedClip::Frame(FrameStamp stamp, uint16_t& sequence) {
  auto& [bytes, headers] = pictures_[stamp.number % pictures_.size()];
  for (const size_t header : headers) {
    PutBigEndian(&bytes[header + 2], 2, sequence++);
    // The packets of a picture share one timestamp, which wraps at 32 bits as RTP allows.
    PutBigEndian(&bytes[header + 4], 4, stamp.number * kTicksPerFrame);
  }
  stamp.Write(&bytes[bytes.size() - FrameStamp::kSize]);
  return bytes;
}

// The room for the stamp is added to the last packet, so that the stamp is never split.
void PacketisedClip::Packets::AddUnit(std::string_view unit, bool ends_picture) {
  const std::string stamp(ends_picture ? FrameStamp::kSize : 0, ' ');
  if (unit.size() <= kFragmentSize) return Add(std::string(unit) + stamp, ends_picture);

  // Byte 0 is not sent as it stands: its bits are split between the two bytes put before each
  // fragment. A unit of 3000 bytes gives fragments from 1, 1401 and 2801, of 1400, 1400 and 199
  // bytes.
  for (size_t start = 1; start < unit.size(); start += kFragmentSize) {
    const bool last = start + kFragmentSize >= unit.size();
    const int position = start == 1 ? kFirstFragment : last ? kLastFragment : 0;
    std::string payload = {static_cast<char>((unit[0] & 0xE0) | kFuA),
                           static_cast<char>((unit[0] & 0x1F) | position)};
    payload += unit.substr(start, kFragmentSize);
    if (last) payload += stamp;
    Add(payload, last && ends_picture);
  }
}

void PacketisedClip::Packets::Add(const std::string& payload, bool marker) {
  char head[kPrefixSize + kRtpHeaderSize] = {'$', 0};
  // The length leaves out the four bytes of the prefix: a payload of 1400 gives 1412.
  PutBigEndian(&head[2], 2, kRtpHeaderSize + payload.size());
  // Version 2, the marker and the payload type: 0x80E0 on the packet that ends a picture, 0x8060
  // on others.
  PutBigEndian(&head[kPrefixSize], 2, 0x8000 | (marker ? 0x80 : 0) | kReplayPayloadType);
  PutBigEndian(&head[kPrefixSize + 8], 4, 0x7E57C11F);  // any SSRC will do
  headers.push_back(bytes.size() + kPrefixSize);
  bytes.append(head, sizeof head).append(payload);
}

}  // namespace tolvik::test
