/*
 * Translates between codec names and the host's codec numbers through a single table, searched
 * from the top in both directions. Several names may share a number, so the order of the entries
 * decides which name comes back: "MP4V-ES" becomes 4, and 4 becomes "MPEG4".
 */
#include "transport/codec_index.h"

#include <utility>

namespace tolvik::transport {
namespace {

// The first name of an index is the one that it maps back to.
constexpr std::pair<std::string_view, HostVideoCodec> kCodecs[] = {
    {"JPEG", HostVideoCodec::kJpeg},     {"MPEG4", HostVideoCodec::kMpeg4},
    {"MP4V-ES", HostVideoCodec::kMpeg4}, {"H264", HostVideoCodec::kH264},
    {"H263", HostVideoCodec::kH264},     {"H265", HostVideoCodec::kH265},
};

}  // namespace

HostVideoCodec CodecIndexFromName(std::string_view name) {
  for (const auto& [known_name, index] : kCodecs) {
    if (known_name == name) return index;
  }
  return HostVideoCodec::kInvalid;
}

std::string CodecNameFromIndex(HostVideoCodec index) {
  for (const auto& [name, known_index] : kCodecs) {
    if (known_index == index) return std::string(name);
  }
  return "INVALID";
}

// Searches the table instead of casting the code, so a number without an entry, such as 1, becomes
// kInvalid and not an enum value without a name.
HostVideoCodec HostCodecToCodecIndex(uint32_t code) {
  for (const auto& [name, index] : kCodecs) {
    if (static_cast<uint32_t>(index) == code) return index;
  }
  return HostVideoCodec::kInvalid;
}

// An unknown code passes through kInvalid and comes out as "INVALID".
std::string CodecNameFromHostCode(uint32_t code) {
  return CodecNameFromIndex(HostCodecToCodecIndex(code));
}

}  // namespace tolvik::transport
