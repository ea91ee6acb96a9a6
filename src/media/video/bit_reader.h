// Reads the bit fields of video headers where they lie, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/bytes.h"

namespace tolvik {

// Bits past the end are 0, and reading one clears ok() for good.
class BitReader {
 public:
  explicit BitReader(ByteView bytes) : BitReader(bytes, false) {}

  // Starts over on other bytes.
  void Init(ByteView bytes) { *this = BitReader(bytes, escaped_); }

  bool ok() const { return bytes_.ok(); }

  // The next byte as it is stored, whatever is left unread of the one before.
  uint8_t ReadByte();
  bool ReadBit();
  // `count` is at most 32.
  uint32_t ReadBits(unsigned count);
  void SkipBits(unsigned count);

 protected:
  BitReader(ByteView bytes, bool escaped) : bytes_(bytes), escaped_(escaped) {}

  // For data that is found to be nonsense: nothing more is read from it.
  void Abandon();

 private:
  ByteReader bytes_;
  bool escaped_;
  uint32_t history_ = 0xFFFFFF;  // the last three bytes read, the newest lowest
  uint8_t current_ = 0;
  unsigned bits_left_ = 0;  // of current_
};

// For the NAL units of H.264 and H.265: it skips their emulation-prevention bytes and reads
// Exp-Golomb codes (ITU-T H.264 7.4.1 and 9.1). A code that is too long for 32 bits, or a value
// above its limit, reads as 0 and ends the data.
class H264BitReader : public BitReader {
 public:
  explicit H264BitReader(ByteView bytes) : BitReader(bytes, true) {}

  uint32_t ReadUE();
  uint32_t ReadUE(uint32_t limit);
  int32_t ReadSE();
};

}  // namespace tolvik
