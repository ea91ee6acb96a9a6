// The bits of the word that tells how a camera codes and samples its audio.
#pragma once

#include <cstdint>

namespace tolvik {

inline constexpr uint32_t kAudioPcm8 = 1;
inline constexpr uint32_t kAudioPcm16 = 2;
inline constexpr uint32_t kAudioALaw = 4;
inline constexpr uint32_t kAudioMuLaw = 8;
inline constexpr uint32_t kAudio8000Hz = 16;
inline constexpr uint32_t kAudioOtherRate = 32;

constexpr bool IsG711(uint32_t format) { return format & (kAudioALaw | kAudioMuLaw); }

// The only kind of audio that the host is offered, in either direction.
constexpr bool IsG711At8000Hz(uint32_t format) { return IsG711(format) && (format & kAudio8000Hz); }

}  // namespace tolvik
