#include "media/h26x/sprop.h"

#include "media/h26x/annex_b.h"
#include "util/base64.h"
#include "util/bytes.h"
#include "util/text.h"

namespace tolvik {

std::vector<std::vector<uint8_t>> SpropUnits(std::string_view text) {
  std::vector<std::vector<uint8_t>> units;
  while (!text.empty()) {
    // Some cameras leave out the padding, which RFC 4648 section 3.2 allows where a format says so.
    const std::vector<uint8_t> decoded = Base64Decode(TakeUntil(text, ','), kBase64UnpaddedEnd);
    NalUnitSplitter splitter(decoded);
    for (ByteView unit = splitter.Next(); !unit.empty(); unit = splitter.Next()) {
      units.emplace_back(unit.begin(), unit.end());
    }
  }
  return units;
}

}  // namespace tolvik
