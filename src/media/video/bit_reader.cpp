#include "media/video/bit_reader.h"

namespace tolvik {

uint8_t BitReader::ReadByte() {
  const uint8_t byte = bytes_.U8();
  history_ = (history_ << 8 | byte) & 0xFFFFFF;
  return byte;
}

bool BitReader::ReadBit() {
  constexpr uint32_t kEmulationPrevention = 0x000003;
  if (bits_left_ == 0) {
    current_ = ReadByte();
    if (escaped_ && history_ == kEmulationPrevention) current_ = ReadByte();
    bits_left_ = 8;
  }
  return current_ >> --bits_left_ & 1;
}

uint32_t BitReader::ReadBits(unsigned count) {
  uint32_t value = 0;
  for (; count > 0; --count) value = value << 1 | ReadBit();
  return value;
}

void BitReader::SkipBits(unsigned count) {
  for (; count > 0; --count) ReadBit();
}

void BitReader::Abandon() {
  bytes_.Skip(bytes_.rest().size() + 1);
  bits_left_ = 0;
}

uint32_t H264BitReader::ReadUE() {
  for (unsigned zeros = 0; zeros < 32 && ok(); ++zeros) {
    if (ReadBit()) return (1U << zeros) - 1 + ReadBits(zeros);
  }
  Abandon();
  return 0;
}

uint32_t H264BitReader::ReadUE(uint32_t limit) {
  const uint32_t value = ReadUE();
  if (value <= limit) return value;
  Abandon();
  return 0;
}

int32_t H264BitReader::ReadSE() {
  const uint32_t code = ReadUE();
  const auto half = static_cast<int32_t>(code / 2);
  return code % 2 == 1 ? half + 1 : -half;
}

}  // namespace tolvik
