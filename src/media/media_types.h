// What travels with every frame.
#pragma once

#include <cstdint>

namespace tolvik {

enum class CodecType : uint32_t {
  kNone = 0,
  kJpeg = 4,
  kMpeg4 = 6,
  kH264 = 7,
  kH265 = 8,
  kAudio = 9,  // whatever the codec
  kMetadata = 10,
};

enum class FrameType : uint8_t {
  kNone = 0,
  kI = 1,
  kP = 2,
  kB = 3,
  kS = 4,  // an MPEG-4 sprite
};

// Reported for a video stream that does not tell its own.
inline constexpr uint32_t kDefaultFrameRate = 30;

}  // namespace tolvik
