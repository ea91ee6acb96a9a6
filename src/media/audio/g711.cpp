/*
 * Converts between linear samples, A-law and mu-law one value at a time, and the buffer functions
 * run the same converters over arrays. A conversion from a code first undoes the inversion to get
 * the level and then works on that, while the sign bit travels separately. Code and Sample put the
 * two back together, and no state is kept between calls.
 */
#include "media/audio/g711.h"

#include <algorithm>
#include <bit>

namespace tolvik {
namespace {

// Without its sign and its inversion, a code is a level: a 3-bit segment and a 4-bit step.
constexpr unsigned kPositive = 0x80;
constexpr unsigned kLevelMask = 0x7F;
constexpr unsigned kALawInversion = 0x55;
constexpr unsigned kMuLawInversion = 0x7F;
constexpr unsigned kMuLawBias = 132;

// The complement keeps -32768 in range, as 32767, and maps -1 to 0.
unsigned Magnitude(int16_t sample) { return sample < 0 ? ~sample : sample; }
unsigned SignOf(int16_t sample) { return sample < 0 ? 0 : kPositive; }
unsigned Level(uint8_t code, unsigned inversion) { return (code ^ inversion) & kLevelMask; }

uint8_t Code(unsigned sign, unsigned level, unsigned inversion) {
  return static_cast<uint8_t>(sign | (level ^ inversion));
}

int16_t Sample(uint8_t code, unsigned magnitude) {
  return static_cast<int16_t>(code & kPositive ? magnitude : -magnitude);
}

// Neighbouring levels can share a result, as 24 and 25 both give 32, so going back through
// MuLawLevelToALaw may not restore the code: 44 gives 48, and 48 gives 45.
unsigned ALawLevelToMuLaw(unsigned level) {
  if (level <= 7) return 2 * level + 1;
  if (level <= 23) return level + 8;
  if (level <= 31) return level / 2 + 20;
  if (level <= 44) return level + 4;
  if (level <= 46) return level + 3;
  if (level <= 62) return level + 2;
  if (level <= 78) return level + 1;
  return level;
}

unsigned MuLawLevelToALaw(unsigned level) {
  if (level <= 15) return level / 2;
  if (level <= 32) return level - 8;
  if (level <= 35) return 2 * level - 40;
  if (level <= 47) return level - 4;
  if (level == 48) return 45;
  if (level <= 63) return level - 2;
  if (level <= 79) return level - 1;
  return level;
}

// Works from front to back, so source and destination may be the same when an output is no wider
// than an input. A two-byte sample would overwrite codes not yet read.
template <typename To, typename From>
size_t ConvertAll(To* destination, const From* source, size_t count, To (*convert)(From)) {
  std::transform(source, source + count, destination, convert);
  return count * sizeof(To);
}

}  // namespace

uint8_t LinearToALaw(int16_t sample) {
  // Sample 1000 gives magnitude 62, segment 2 and step 15, so level 47 and code 0xFA.
  const unsigned magnitude = Magnitude(sample) >> 4;
  const unsigned segment = std::bit_width(magnitude >> 4);
  const unsigned step = (segment == 0 ? magnitude : magnitude >> (segment - 1)) & 15;
  return Code(SignOf(sample), segment << 4 | step, kALawInversion);
}

uint8_t LinearToMuLaw(int16_t sample) {
  // The bias puts the segment boundaries on powers of two. Without the limit, 32767 would give
  // 8224 and segment 8, which spills into the sign bit. Sample 1000 gives 283, segment 3, step 1
  // and code 0xCE.
  const unsigned magnitude = std::min((Magnitude(sample) + kMuLawBias) >> 2, 0x1FFFU);
  const unsigned segment = std::bit_width(magnitude >> 6);
  const unsigned step = magnitude >> (segment + 1) & 15;
  return Code(SignOf(sample), segment << 4 | step, kMuLawInversion);
}

int16_t ALawToLinear(uint8_t code) {
  const unsigned level = Level(code, kALawInversion);
  const unsigned segment = level >> 4;
  // The 8 picks the middle of the step. Segments above 0 also have an implied leading bit, 0x100:
  // level 47 gives (256 + 248) << 1, or 1008.
  const unsigned offset = (level & 15) * 16 + 8;
  return Sample(code, segment == 0 ? offset : (0x100 + offset) << (segment - 1));
}

int16_t MuLawToLinear(uint8_t code) {
  const unsigned level = Level(code, kMuLawInversion);
  return Sample(code, (((level & 15) * 8 + kMuLawBias) << (level >> 4)) - kMuLawBias);
}

uint8_t ALawToMuLaw(uint8_t code) {
  return Code(code & kPositive, ALawLevelToMuLaw(Level(code, kALawInversion)), kMuLawInversion);
}

uint8_t MuLawToALaw(uint8_t code) {
  return Code(code & kPositive, MuLawLevelToALaw(Level(code, kMuLawInversion)), kALawInversion);
}

// An odd last byte is dropped: 321 bytes make 160 codes.
size_t EncodeALawBuffer(uint8_t* destination, const int16_t* source, size_t source_bytes) {
  return ConvertAll(destination, source, source_bytes / 2, LinearToALaw);
}

size_t EncodeMuLawBuffer(uint8_t* destination, const int16_t* source, size_t source_bytes) {
  return ConvertAll(destination, source, source_bytes / 2, LinearToMuLaw);
}

size_t DecodeALawBuffer(int16_t* destination, const uint8_t* source, size_t codes) {
  return ConvertAll(destination, source, codes, ALawToLinear);
}

size_t DecodeMuLawBuffer(int16_t* destination, const uint8_t* source, size_t codes) {
  return ConvertAll(destination, source, codes, MuLawToLinear);
}

size_t ALawToMuLawBuffer(uint8_t* destination, const uint8_t* source, size_t codes) {
  return ConvertAll(destination, source, codes, ALawToMuLaw);
}

size_t MuLawToALawBuffer(uint8_t* destination, const uint8_t* source, size_t codes) {
  return ConvertAll(destination, source, codes, MuLawToALaw);
}

}  // namespace tolvik
