#include "media/h26x/annex_b.h"

#include <algorithm>
#include <string_view>

namespace tolvik {
namespace {

// Both lengths of start code end in these bytes.
constexpr std::string_view kStartCodeEnd("\0\0\1", 3);

ByteView WithoutTrailingZeros(ByteView bytes) {
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t b) { return b != 0; });
  return bytes.first(static_cast<size_t>(bytes.rend() - last));
}

}  // namespace

bool HoldsStartCode(ByteView bytes) {
  return AsText(bytes).find(kStartCodeEnd) != std::string_view::npos;
}

bool EndsWithStartCode(ByteView bytes) { return AsText(bytes).ends_with(kStartCodeEnd); }

ByteView NalUnitSplitter::Next() {
  while (!rest_.empty()) {
    const size_t end = AsText(rest_).find(kStartCodeEnd);
    const ByteView unit = WithoutTrailingZeros(rest_.first(std::min(end, rest_.size())));
    rest_ = end == std::string_view::npos ? ByteView() : rest_.subspan(end + kStartCodeEnd.size());
    if (!unit.empty()) return unit;
  }
  return {};
}

}  // namespace tolvik
