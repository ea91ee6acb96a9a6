// H.264 NAL units: their kinds, and where they begin in a byte stream.
#pragma once

#include <cstdint>
#include <string_view>

#include "util/bytes.h"

namespace tolvik {

// ITU-T H.264 table 7-1.
enum class H264NalType : uint8_t {
  kSlice = 1,
  kPartitionA = 2,
  kPartitionB = 3,
  kPartitionC = 4,
  kIdrSlice = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
};

// `unit` must not be empty.
inline H264NalType H264NalTypeOf(ByteView unit) { return static_cast<H264NalType>(unit[0] & 0x1F); }

inline bool IsWholeSlice(H264NalType type) {
  return type == H264NalType::kSlice || type == H264NalType::kIdrSlice;
}

inline constexpr std::string_view kH264StartCode("\0\0\0\1", 4);

// All that follows the first four-byte start code, or nothing. Three-byte ones do not count.
inline ByteView FindStartCode(ByteView bytes) {
  const size_t at = AsText(bytes).find(kH264StartCode);
  return at == std::string_view::npos ? ByteView() : bytes.subspan(at + kH264StartCode.size());
}

}  // namespace tolvik
