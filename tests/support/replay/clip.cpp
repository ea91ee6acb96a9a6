/*
 * Cuts an H.264 stream into pictures for endless replay, and writes and reads the stamp of 16
 * hexadecimal digits behind each frame. Parameter sets collect in the picture being built until a
 * slice completes it.
 */
#include "support/replay/clip.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "support/ffmpeg.h"

namespace tolvik::test {
namespace {

constexpr std::string_view kStartCode("\0\0\0\1", 4);

enum NalType { kSlice = 1, kKeySlice = 5, kSps = 7, kPps = 8 };

}  // namespace

void FrameStamp::Write(char* destination) const {
  // The camera takes the upper 32 bits, and the digits are filled in from the last: camera 2,
  // frame 26 gives 000000020000001a.
  uint64_t value = uint64_t{camera} << 32 | number;
  for (size_t digit = kSize; digit-- > 0; value >>= 4) {
    destination[digit] = "0123456789abcdef"[value & 0xF];
  }
}

std::optional<FrameStamp> FrameStamp::Read(std::string_view frame) {
  if (frame.size() < kSize) return std::nullopt;
  const char* end = frame.data() + frame.size();
  uint64_t value = 0;
  // from_chars stops at the first character that is not a digit, so only reaching the end proves
  // all 16.
  if (std::from_chars(end - kSize, end, value, 16).ptr != end) return std::nullopt;
  return FrameStamp{static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value)};
}

Clip::Clip(ByteView annex_b) {
  Picture picture;
  for (const std::vector<uint8_t>& unit : SplitNalUnits(annex_b)) {
    // The low five bits of the first byte hold the type: 0x67 gives 7, an SPS, and 0x65 gives 5, a
    // key slice.
    const int type = unit.at(0) & 0x1F;
    const bool is_slice = type == kSlice || type == kKeySlice;
    if (!is_slice && type != kSps && type != kPps) continue;
    picture.key = type == kKeySlice;
    picture.units.emplace_back(AsText(unit));
    picture.annex_b.append(kStartCode).append(AsText(unit));
    // Each slice ends a picture, so the clip needs exactly one slice per picture. The exchange
    // leaves an empty picture for the next units.
    if (is_slice) pictures_.push_back(std::exchange(picture, {}));
  }
  if (pictures_.empty() || !pictures_[0].key || pictures_[0].units.size() != 3) {
    throw std::runtime_error("the clip does not begin with an SPS, a PPS and a key picture");
  }
}

Clip MakeSmallClip() {
  return Clip(EncodeClip(VideoCodec::kH264,
                         {.frame_rate = kReplayFrameRate, .pictures = 10, .key_interval = 5}));
}

}  // namespace tolvik::test
