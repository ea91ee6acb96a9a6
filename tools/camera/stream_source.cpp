/*
 * Translates the camera's parameters into the settings of its stream. The video codec is read
 * first, because its name selects the group of parameters that holds the size and frame rate.
 */
#include "tools/camera/stream_source.h"

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::sim {
namespace {

struct NamedSize {
  std::string_view name;
  int width;
  int ntsc_height;
  int pal_height;
};

constexpr NamedSize kNamedSizes[] = {{"qcif", 176, 120, 144},   {"qvga", 320, 240, 288},
                                     {"cif", 352, 240, 288},    {"vga", 640, 480, 576},
                                     {"4cif", 704, 480, 576},   {"d1", 720, 480, 576},
                                     {"hd720", 1280, 720, 720}, {"hd1080", 1920, 1080, 1080}};

// A known name takes its height from the video standard: "vga" is 640 by 576 with PAL and 640 by
// 480 otherwise. Anything else is read as width, "x" and height. For mjpeg, "800x604" becomes 800
// by 600. Named sizes return before that rounding and need none, as their heights are all
// multiples of eight.
void ReadSize(std::string_view resolution, bool pal, StreamSettings& settings) {
  for (const NamedSize& size : kNamedSizes) {
    if (size.name != resolution) continue;
    settings.width = size.width;
    settings.height = pal ? size.pal_height : size.ntsc_height;
    return;
  }
  settings.width = DecimalOrZero(TakeUntil(resolution, 'x'));
  settings.height = DecimalOrZero(resolution);
  // JPEG over RTP counts in blocks of eight lines.
  if (settings.video_codec == "mjpeg") settings.height -= settings.height % 8;
}

// The parameter holds a whole URL, or a path with or without its slash.
std::string PathOf(std::string_view url) {
  if (url.starts_with("rtsp://")) {
    url.remove_prefix(7);
    TakeUntil(url, '/');
  }
  return (url.starts_with('/') ? "" : "/") + std::string(url);
}

}  // namespace

StreamSettings ReadStreamSettings(const Parameters& parameters) {
  const std::string stream = "Server.RTSP.S0.Unicast.RTP0.";
  StreamSettings settings{.path = PathOf(parameters.Get(stream + "url")),
                          .video_codec = parameters.Get("VideoCodec.Ch0.St0.standard"),
                          .metadata = parameters.Get(stream + "includemeta") == "yes",
                          .login = parameters.Get("Server.RTSP.S0.login")};

  const std::string codec = "VideoCodec.Ch0.St0." + settings.video_codec + ".";
  const bool pal = parameters.Get("System.Status.VideoIn.Ch0.standard") == "PAL";
  ReadSize(parameters.Get(codec + "resolution"), pal, settings);
  settings.frame_rate = DecimalOrZero(parameters.Get(codec + "maxfps"));

  // Both the stream and the audio input must be switched on. Otherwise the codec stays empty,
  // which means no audio track.
  if (parameters.Get(stream + "includeaudio") == "yes" &&
      parameters.Get("AudioIn.Ch0.enable") == "yes") {
    settings.audio_codec = parameters.Get("AudioIn.Ch0.adc.codec");
  }
  return settings;
}

}  // namespace tolvik::sim
