#include "media/h26x/sprop.h"

#include "util/base64.h"
#include "util/bytes.h"
#include "util/text.h"

namespace tolvik {
namespace {

// Both lengths of start code end in these bytes; the zero in front of the short one is trimmed
// from the unit before it.
constexpr std::string_view kStartCodeEnd("\0\0\1", 3);

void AddUnit(std::string_view unit, std::vector<std::vector<uint8_t>>& units) {
  while (unit.ends_with('\0')) unit.remove_suffix(1);
  if (!unit.empty()) units.emplace_back(unit.begin(), unit.end());
}

}  // namespace

std::vector<std::vector<uint8_t>> SpropUnits(std::string_view text) {
  std::vector<std::vector<uint8_t>> units;
  while (!text.empty()) {
    const std::vector<uint8_t> decoded = Base64Decode(TakeUntil(text, ','));
    std::string_view rest = AsText(decoded);
    for (size_t end = rest.find(kStartCodeEnd); end != std::string_view::npos;
         end = rest.find(kStartCodeEnd)) {
      AddUnit(rest.substr(0, end), units);
      rest.remove_prefix(end + kStartCodeEnd.size());
    }
    AddUnit(rest, units);
  }
  return units;
}

}  // namespace tolvik
