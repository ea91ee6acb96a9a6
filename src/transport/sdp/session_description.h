// What a client needs of a session description (RFC 4566, RFC 2326 appendix C).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/text.h"

namespace tolvik::transport {

inline constexpr size_t kMaxTracks = 32;

struct PayloadFormat {
  uint8_t payload_type = 0;
  std::string codec;  // in capitals
  uint32_t clock_rate = 0;
  unsigned channels = 1;
  KeyValueMap parameters;  // of its fmtp line, the keys in small letters

  // The key in any case. Empty when it is absent.
  std::string_view Parameter(std::string_view key) const;
};

struct PictureSize {
  uint16_t width = 0;
  uint16_t height = 0;
};

struct TrackDescription {
  std::string medium;
  std::vector<PayloadFormat> formats;  // in the order of preference; never empty
  std::string control;
  bool send_only = false;
  PictureSize dimensions;  // of a=x-dimensions, for JPEG pictures too large for their RTP header
  std::string lines;       // from its m= line on, each ending in CR LF
};

struct SessionDescription {
  std::string name;
  std::string control;
  std::vector<TrackDescription> tracks;
};

// Lines and tracks that cannot be understood are left out. Empty past kMaxTracks.
std::optional<SessionDescription> ParseSessionDescription(std::string_view text);

}  // namespace tolvik::transport
