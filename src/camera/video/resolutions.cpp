#include "camera/video/resolutions.h"

#include <array>

#include "camera/cgi/parameters.h"
#include "camera/video/codecs.h"
#include "util/concat.h"

namespace tolvik {
namespace {

struct NamedResolution {
  std::string_view name;
  int width;
  int ntsc_height;
  int pal_height;

  PixelSize Size(bool pal) const { return {width, pal ? pal_height : ntsc_height}; }
};

constexpr int kFullHdWidth = 1920;

constexpr std::array<NamedResolution, 12> kNamedResolutions = {{
    {"qcif", 176, 120, 144},
    {"cif", 352, 240, 288},
    {"2cif", 704, 240, 288},
    {"4cif", 704, 480, 576},
    {"qvga", 320, 240, 288},
    {"vga", 640, 480, 576},
    {"d1", 720, 480, 576},
    {"xga", 1024, 768, 768},
    {"hd720", 1280, 720, 720},
    {"sxga", 1280, 1024, 1024},
    {"uxga", 1600, 1200, 1200},
    {"hd1080", kFullHdWidth, 1080, 1080},
}};

// JPEG over RTP carries only heights that are a multiple of 8 (RFC 2435 section 3.1.6).
struct JpegCrop {
  std::string_view nominal;
  std::string_view streamed;
};
constexpr std::array<JpegCrop, 3> kJpegCrops = {
    {{"320x180", "320x176"}, {"480x270", "480x264"}, {"800x450", "800x448"}}};

const NamedResolution* FindResolution(std::string_view name) {
  for (const NamedResolution& resolution : kNamedResolutions) {
    if (resolution.name == name) return &resolution;
  }
  return nullptr;
}

std::string_view StreamedSize(std::string_view nominal, int codec_type) {
  for (const JpegCrop& crop : kJpegCrops) {
    if (codec_type == kCodecMjpeg && crop.nominal == nominal) return crop.streamed;
  }
  return nominal;
}

std::string_view NominalSize(std::string_view streamed, int codec_type) {
  for (const JpegCrop& crop : kJpegCrops) {
    if (codec_type == kCodecMjpeg && crop.streamed == streamed) return crop.nominal;
  }
  return streamed;
}

std::string FormatSize(PixelSize size) { return Concat(size.width, "x", size.height); }

bool IsSizeText(std::string_view text) { return SplitString(text, 'x').size() == 2; }

std::optional<PixelSize> ParseSize(std::string_view text) {
  const std::optional<NumberPair> numbers = ParseNumberPair(text, 'x');
  if (!numbers) return std::nullopt;
  return PixelSize{numbers->first, numbers->last};
}

// Full HD also wins over "uxga", which is higher.
bool Outgrows(PixelSize size, PixelSize largest) {
  return size.width == kFullHdWidth ||
         (size.width >= largest.width && size.height >= largest.height);
}

}  // namespace

std::optional<ResolutionList> ParseResolutionList(std::string_view value, const CameraModel& model,
                                                  int codec_type) {
  constexpr std::string_view kSelection = "select|";
  const size_t start = value.find(kSelection);
  if (start == std::string_view::npos) return std::nullopt;

  ResolutionList list;
  for (const std::string_view item : SplitString(value.substr(start + kSelection.size()), ',')) {
    const NamedResolution* resolution = FindResolution(item);
    list.named = resolution != nullptr;
    if (resolution) {
      const PixelSize size = resolution->Size(model.video_standard == "PAL");
      list.sizes.push_back(FormatSize(size));
      if (Outgrows(size, list.largest_named)) list.largest_named = size;
    } else if (IsSizeText(item)) {
      list.sizes.emplace_back(StreamedSize(item, codec_type));
    }
  }
  return list;
}

std::optional<PixelSize> GetResolutionSize(std::string_view name, const CameraModel& model,
                                           int codec_type, bool named) {
  if (model.family == Family::kVozOza && !named) return ParseSize(StreamedSize(name, codec_type));

  if (const NamedResolution* resolution = FindResolution(name)) {
    const std::string& standard = model.video_standard;
    const bool ntsc =
        standard == "NTSC" || standard == "ntsc" || standard == "CMOS" || standard == "cmos";
    return resolution->Size(!ntsc);
  }
  return IsSizeText(name) ? ParseSize(name) : PixelSize{-1, -1};
}

std::optional<std::string> GetResolutionName(PixelSize size, const CameraModel& model,
                                             int codec_type) {
  if (model.family == Family::kVozOza) {
    return std::string(NominalSize(FormatSize(size), codec_type));
  }
  if (size.width == kFullHdWidth) return "hd1080";

  const bool ntsc = model.video_standard == "NTSC" || model.video_standard == "CMOS";
  for (const NamedResolution& resolution : kNamedResolutions) {
    if (resolution.Size(!ntsc) == size) return std::string(resolution.name);
  }
  return std::nullopt;
}

}  // namespace tolvik
