// The start codes of an MPEG-4 Visual stream (ISO/IEC 14496-2 table 6-3): this prefix, and a value
// that says which header follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/bytes.h"

namespace tolvik::mpeg4 {

inline constexpr std::string_view kPrefix("\0\0\1", 3);
inline constexpr size_t kStartCodeSize = 4;

inline constexpr uint8_t kFirstLayer = 0x20;  // the values below it are video objects
inline constexpr uint8_t kLastLayer = 0x2F;
inline constexpr uint8_t kSequence = 0xB0;
inline constexpr uint8_t kUserData = 0xB2;
inline constexpr uint8_t kGroup = 0xB3;
inline constexpr uint8_t kVisualObject = 0xB5;
inline constexpr uint8_t kVop = 0xB6;

// What a visual object sequence begins with, down to its video object layer: the configuration.
constexpr bool IsConfiguration(uint8_t value) {
  return value <= kLastLayer || value == kSequence || value == kVisualObject;
}

// Whether `bytes` begin with a whole start code.
inline bool BeginsWithStartCode(ByteView bytes) {
  return bytes.size() >= kStartCodeSize && AsText(bytes).starts_with(kPrefix);
}

inline bool BeginsWithConfiguration(ByteView bytes) {
  return BeginsWithStartCode(bytes) && IsConfiguration(bytes[kPrefix.size()]);
}

}  // namespace tolvik::mpeg4
