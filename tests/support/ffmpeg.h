// ffmpeg as the source of real streams and as the judge of what we make of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/bytes.h"

namespace tolvik::test {

enum class VideoCodec { kH264, kH265, kMpeg4, kJpeg };

struct ClipOptions {
  int width = 176;
  int height = 144;
  int frame_rate = 25;
  int pictures = 12;
  int key_interval = 6;
  int b_pictures = 0;          // in a row
  std::string encoder_params;  // for x264 or x265, as in "slices=3:aud=1"
  std::vector<std::string> extra_arguments;
};

// An elementary stream in which no two pictures are alike. Throws when ffmpeg fails.
std::vector<uint8_t> EncodeClip(VideoCodec codec, const ClipOptions& options = {});

struct DecodedVideo {
  std::vector<std::string> checksums;  // one for each picture, in display order
  int width = 0;                       // of the first picture
  int height = 0;
  std::string errors;  // empty when the decoder had nothing to complain of
};

// `key_frames_only` skips every picture that the decoder would not start at.
DecodedVideo DecodeVideo(VideoCodec codec, ByteView stream, bool key_frames_only = false);

// The NAL units of an Annex B stream, without their start codes.
std::vector<std::vector<uint8_t>> SplitNalUnits(ByteView stream);

// Audio is mono at 8000 Hz. A `format` is ffmpeg's name for a stream without a container: mulaw,
// alaw, s16be, g726, g726le, or for AAC adts to write and aac to read. G.726 needs `code_size`,
// the bits in a code word.

// Half a second of a 440 Hz tone. Throws when ffmpeg fails.
std::vector<uint8_t> EncodeTone(const std::string& format, int code_size = 0);

struct DecodedAudio {
  std::vector<int16_t> samples;
  std::string errors;
};

DecodedAudio DecodeAudio(const std::string& format, ByteView stream, int code_size = 0);

}  // namespace tolvik::test
