// The numbers by which the host knows video codecs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvik::transport {

enum class HostVideoCodec : int32_t { kInvalid = -1, kJpeg = 0, kMpeg4 = 4, kH264 = 5, kH265 = 6 };

// Case counts.
HostVideoCodec CodecIndexFromName(std::string_view name);
// "INVALID" for an index that names no codec.
std::string CodecNameFromIndex(HostVideoCodec index);

HostVideoCodec HostCodecToCodecIndex(uint32_t code);
std::string CodecNameFromHostCode(uint32_t code);

}  // namespace tolvik::transport
