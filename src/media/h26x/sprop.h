// Parameter sets as a session description writes them: "sprop-parameter-sets" (RFC 6184 section
// 8.1) and "sprop-vps", "sprop-sps" and "sprop-pps" (RFC 7798 section 7.1).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvik {

// The NAL units of one such value, a comma-separated list of Base64 texts. Some cameras write a
// unit behind a start code of three or four bytes, or several such units in one Base64 text; each
// comes out on its own and without start codes. Zero bytes at a unit's end are dropped: no NAL
// unit ends in one. A text may come without its "=" padding.
std::vector<std::vector<uint8_t>> SpropUnits(std::string_view text);

}  // namespace tolvik
