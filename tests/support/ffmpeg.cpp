/*
 * Runs the ffmpeg program to make test streams, and to decode streams into checksums or samples.
 * Callers pass groups of arguments that RunFfmpeg joins in order, and the order matters: ffmpeg
 * applies options to the input or output that is named after them. Encoding throws when ffmpeg
 * fails, while decoding returns the error text next to whatever was decoded before the failure.
 */
#include "support/ffmpeg.h"

#include <sstream>
#include <stdexcept>

#include "support/subprocess.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

using Arguments = std::vector<std::string>;
using std::to_string;

CommandResult RunFfmpeg(const std::vector<Arguments>& groups, ByteView input = {}) {
  // -nostdin only stops ffmpeg from taking keystrokes as commands; pipe:0 can still be read.
  Arguments command = {"ffmpeg", "-nostdin", "-v", "error", "-filter_threads", "1"};
  for (const Arguments& group : groups) command.insert(command.end(), group.begin(), group.end());
  command.push_back("pipe:1");
  CommandResult result = RunCommand(command, AsText(input));
  // Keeps the errors from being empty after a failure in which ffmpeg printed nothing.
  if (result.exit_code != 0) result.errors += "ffmpeg ended with " + to_string(result.exit_code);
  return result;
}

std::vector<uint8_t> Encode(const std::vector<Arguments>& groups) {
  const CommandResult result = RunFfmpeg(groups);
  if (result.exit_code != 0) throw std::runtime_error(result.errors);
  return {result.output.begin(), result.output.end()};
}

std::string StreamFormat(VideoCodec codec) {
  // Indexed by the value of the codec, so the order must stay that of VideoCodec: kMpeg4 is 2 and
  // gives m4v.
  constexpr const char* kFormats[] = {"h264", "hevc", "m4v", "mjpeg"};
  return kFormats[static_cast<int>(codec)];
}

// Key frames and B pictures come exactly where they are asked for, and all headers are repeated.
Arguments EncoderArguments(VideoCodec codec, const ClipOptions& options) {
  // The colon joins these to the settings before them, so it is added only when there is something
  // to join.
  const std::string more = options.encoder_params.empty() ? "" : ":" + options.encoder_params;
  const std::string pattern = "scenecut=0:b-adapt=0:b-pyramid=0:open-gop=0:repeat-headers=1";
  switch (codec) {
    case VideoCodec::kH264:
      return {"-c:v",     "libx264",      "-preset",
              "veryfast", "-x264-params", pattern + ":force-cfr=1" + more};
    case VideoCodec::kH265:
      return {"-c:v",         "libx265",
              "-preset",      "ultrafast",
              "-x265-params", pattern + ":log-level=error:pools=1:frame-threads=1" + more};
    case VideoCodec::kMpeg4:
      return {"-c:v", "mpeg4"};
    case VideoCodec::kJpeg:  // with the only Huffman tables that RTP can carry
      return {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p", "-huffman", "default"};
  }
  return {};
}

Arguments CodeSize(int bits) {
  return bits == 0 ? Arguments{} : Arguments{"-code_size", to_string(bits)};
}

}  // namespace

std::vector<uint8_t> EncodeClip(VideoCodec codec, const ClipOptions& options) {
  const std::string source = "testsrc2=size=" + to_string(options.width) + "x" +
                             to_string(options.height) + ":rate=" + to_string(options.frame_rate);
  // With the default options and H.264, this makes 12 pictures with key frames at 0 and 6. -g and
  // -bf follow the input, so they reach the encoder.
  return Encode({{"-f", "lavfi", "-i", source, "-frames:v", to_string(options.pictures)},
                 {"-g", to_string(options.key_interval), "-bf", to_string(options.b_pictures)},
                 EncoderArguments(codec, options),
                 options.extra_arguments,
                 {"-threads", "1", "-f", StreamFormat(codec)}});
}

DecodedVideo DecodeVideo(VideoCodec codec, ByteView stream, bool key_frames_only) {
  // -skip_frame must come before -i to reach the decoder. setpts gives the pictures new times one
  // second apart, and passthrough neither drops nor repeats any, so the timing in the stream has
  // no effect on the number of checksums.
  const CommandResult result =
      RunFfmpeg({key_frames_only ? Arguments{"-skip_frame", "nokey"} : Arguments{},
                 {"-threads", "1", "-f", StreamFormat(codec), "-i", "pipe:0"},
                 {"-fps_mode", "passthrough", "-vf", "setpts=N/TB", "-f", "framemd5"}},
                stream);
  DecodedVideo video{.errors = result.errors};
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    // The last word of a picture's line is its checksum, and that of the dimensions line is a size
    // such as 176x144. In a line without a space, npos + 1 wraps to 0 and the whole line is taken.
    std::string_view last_word = std::string_view(line).substr(line.rfind(' ') + 1);
    if (line.starts_with("#dimensions")) {
      // The width has to be taken off the front first, as the next line reads the height from what
      // is left.
      video.width = DecimalOrZero(TakeUntil(last_word, 'x'));
      video.height = DecimalOrZero(last_word);
    } else if (!line.starts_with('#')) {
      video.checksums.emplace_back(last_word);
    }
  }
  return video;
}

// Bytes before the first start code are skipped, and a stream without one gives no units.
std::vector<std::vector<uint8_t>> SplitNalUnits(ByteView stream) {
  constexpr std::string_view kStartCode("\0\0\1", 3);
  const std::string_view text = AsText(stream);
  std::vector<std::vector<uint8_t>> units;
  for (size_t start = text.find(kStartCode); start != std::string_view::npos;) {
    start += kStartCode.size();
    const size_t next = text.find(kStartCode, start);
    // For the last unit next is npos, and substr cuts the huge length down to the end of the text.
    // Trailing zeros go because a four-byte start code is found by its last three bytes, and a NAL
    // unit cannot end in a zero: 00 00 01 67 42 00 00 00 01 68 gives 67 42 and 68.
    std::string_view unit = text.substr(start, next - start);
    while (unit.ends_with('\0')) unit.remove_suffix(1);
    units.emplace_back(unit.begin(), unit.end());
    start = next;
  }
  return units;
}

std::vector<uint8_t> EncodeTone(const std::string& format, int code_size) {
  // The bit rate selects the G.726 code size: 4 bits for each of 8000 samples a second make 32000.
  return Encode({{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5"},
                 code_size == 0 ? Arguments{} : Arguments{"-b:a", to_string(code_size * 8000)},
                 {"-f", format}});
}

DecodedAudio DecodeAudio(const std::string& format, ByteView stream, int code_size) {
  // AAC in ADTS carries its sample rate in its headers; the other formats have to be told theirs.
  const CommandResult result = RunFfmpeg({{"-f", format},
                                          format == "aac" ? Arguments{} : Arguments{"-ar", "8000"},
                                          CodeSize(code_size),
                                          {"-i", "pipe:0", "-f", "s16be"}},
                                         stream);
  DecodedAudio audio{.errors = result.errors};
  for (ByteReader reader(AsBytes(result.output)); !reader.empty();) {
    // The high byte comes first, and the cast restores the sign: FF FE is read as 65534 and
    // becomes -2.
    audio.samples.push_back(static_cast<int16_t>(reader.U16()));
  }
  return audio;
}

}  // namespace tolvik::test
