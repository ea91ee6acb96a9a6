/*
 * Looks up rows by name, judges new values and changes the table. A lookup goes through the rows
 * in order, so Find and Get give the first of several matches. Find points into the rows
 * themselves, and such a pointer is stale once Set has added a row.
 */
#include "tools/camera/cgi/parameters.h"

#include <algorithm>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::sim {

bool Parameter::Allows(std::string_view wanted) const {
  std::string_view rest = choices;
  const std::string_view kind = TakeUntil(rest, '|');
  if (kind == "range") {
    const int least = DecimalOrZero(TakeUntil(rest, '|'));
    const int number = DecimalOrZero(wanted);
    // Comparing with the printed number keeps one spelling for each value: under "range|1|10", "5"
    // passes but "05" does not.
    return std::to_string(number) == wanted && number >= least && number <= DecimalOrZero(rest);
  }
  // Empty choices skip this loop and are no "text" either, so such a row refuses every value.
  while (!rest.empty()) {
    if (TakeUntil(rest, ',') == wanted) return true;
  }
  return kind == "text";
}

Parameter* Parameters::Find(std::string_view name) {
  const auto row = std::ranges::find_if(
      rows_, [name](const Parameter& each) { return EqualsIgnoringCase(each.name, name); });
  return row == rows_.end() ? nullptr : &*row;
}

std::vector<Parameter> Parameters::Matching(std::string_view pattern) const {
  const bool open_ended = pattern.ends_with('*');
  if (open_ended) pattern.remove_suffix(1);
  std::vector<Parameter> found;
  for (const Parameter& row : rows_) {
    // Equal lengths turn the comparison of beginnings into one of whole names. A lone star matches
    // every row.
    if (!open_ended && row.name.size() != pattern.size()) continue;
    if (StartsWithIgnoringCase(row.name, pattern)) found.push_back(row);
  }
  return found;
}

std::string Parameters::Get(std::string_view name) const {
  const std::vector<Parameter> found = Matching(name);
  return found.empty() ? "" : found.front().value;
}

void Parameters::Set(std::string_view name, std::string_view value) {
  if (Parameter* row = Find(name)) {
    row->value = value;
  } else {
    rows_.push_back({std::string(name), std::string(value), "text"});
  }
}

}  // namespace tolvik::sim
