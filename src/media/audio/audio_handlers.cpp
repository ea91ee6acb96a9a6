#include "media/audio/audio_handlers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <numeric>

#include "media/audio/g711.h"
#include "util/bytes.h"

namespace tolvik {
namespace {

constexpr uint32_t kG726WordsPerSecond = 8000;

// `group` is whole bytes that hold whole words, five bytes at most.
void RepackG726Group(std::span<uint8_t> group, unsigned word_bits) {
  uint64_t words = 0;
  for (const uint8_t byte : group) words = words << 8 | byte;

  uint64_t reversed = 0;
  for (size_t bit = 0; bit < group.size() * 8; bit += word_bits) {
    reversed = reversed << word_bits | (words >> bit & ((1U << word_bits) - 1));
  }

  for (uint8_t& byte : group) {
    byte = static_cast<uint8_t>(reversed);
    reversed >>= 8;
  }
}

// The size of the ADTS header (ISO/IEC 13818-7 section 6.2) that begins `unit`, or 0 when there is
// none: the sync word, layer 0, and a frame length that is the unit's size.
size_t AdtsHeaderSize(ByteView unit) {
  constexpr size_t kShortHeader = 7;
  constexpr size_t kCrcSize = 2;  // present unless protection_absent is set
  if (unit.size() <= kShortHeader || unit[0] != 0xFF || (unit[1] & 0xF6) != 0xF0) return 0;
  const size_t frame_length = (unit[3] & 0x03) << 11 | unit[4] << 3 | unit[5] >> 5;
  const size_t header_size = unit[1] & 0x01 ? kShortHeader : kShortHeader + kCrcSize;
  return frame_length == unit.size() && frame_length > header_size ? header_size : 0;
}

}  // namespace

G726AudioPacketHandler::G726AudioPacketHandler(MediaBuffer& output, std::string_view description,
                                               unsigned word_bits)
    : AudioMediaSessionPacketHandler(output, description, AudioEncoding::kG726),
      word_bits_(word_bits) {
  MarkFormatChanged();
}

size_t G726AudioPacketHandler::Convert(std::span<uint8_t> payload) {
  SetBitRate(kG726WordsPerSecond * word_bits_);
  SetFrameLength(payload.size() * 8 / word_bits_);
  const size_t group_size = std::lcm(word_bits_, 8U) / 8;
  for (size_t start = 0; start + group_size <= payload.size(); start += group_size) {
    RepackG726Group(payload.subspan(start, group_size), word_bits_);
  }
  return payload.size();
}

L16AudioPacketHandler::L16AudioPacketHandler(MediaBuffer& output)
    : AudioMediaSessionPacketHandler(output, "L16", AudioEncoding::kMuLaw) {}

size_t L16AudioPacketHandler::Convert(std::span<uint8_t> payload) {
  SetFrameLength(payload.size());
  const size_t samples = payload.size() / 2;
  for (size_t i = 0; i < samples; ++i) {
    payload[i] = LinearToMuLaw(static_cast<int16_t>(payload[2 * i] << 8 | payload[2 * i + 1]));
  }
  return samples;
}

PcmMuLawAudioPacketHandler::PcmMuLawAudioPacketHandler(MediaBuffer& output, bool is_a_law)
    : AudioMediaSessionPacketHandler(output, "PCM-MuLaw", AudioEncoding::kMuLaw),
      is_a_law_(is_a_law) {}

size_t PcmMuLawAudioPacketHandler::Convert(std::span<uint8_t> payload) {
  if (is_a_law_) ALawToMuLawBuffer(payload.data(), payload.data(), payload.size());
  SetFrameLength(payload.size());
  return payload.size();
}

AACAudioPacketHandler::AACAudioPacketHandler(MediaBuffer& output)
    : AudioMediaSessionPacketHandler(output, "AAC", AudioEncoding::kAac) {
  MarkFormatChanged();
}

// RFC 3640 sections 3.2.1 and 3.3.6: the length of the headers in bits, then one header with a
// 13-bit size and a 3-bit index. Some cameras leave their encoder's ADTS header in front of each
// unit, and the section takes its place.
size_t AACAudioPacketHandler::Convert(std::span<uint8_t> payload) {
  const size_t adts_size = AdtsHeaderSize(payload);
  const size_t size = payload.size() - adts_size;
  if (size >= 1U << 13) return 0;
  const uint8_t section[] = {0, 16, static_cast<uint8_t>(size >> 5),
                             static_cast<uint8_t>(size << 3)};
  if (adts_size == 0) return Prepend(section, size);
  const std::span<uint8_t> unit = payload.subspan(adts_size - sizeof section);
  std::copy(std::begin(section), std::end(section), unit.begin());
  std::memmove(payload.data(), unit.data(), unit.size());
  return unit.size();
}

}  // namespace tolvik
