#include "camera/streams/event_records.h"

#include <algorithm>

#include "util/clock.h"
#include "util/numbers.h"

namespace tolvik {
namespace {

constexpr std::string_view kTag = "DOOFTEN";
constexpr size_t kLengthOffset = kTag.size() + 1;
constexpr size_t kTrailerSize = 2;  // never part of the mask, even when it is digits
constexpr size_t kNotFound = std::string_view::npos;

std::optional<std::string_view> TextAfter(std::string_view text, std::string_view marker) {
  const size_t position = text.find(marker);
  if (position == kNotFound) return std::nullopt;
  return text.substr(position + marker.size());
}

std::optional<int64_t> ReadTime(std::string_view record) {
  const std::optional<std::string_view> value = TextAfter(record, "dts=");
  if (!value) return std::nullopt;
  if (value->starts_with('\n')) return UnixSeconds();  // the camera left it blank
  return ParseDecimal(value->substr(0, value->find('\n'))).value_or(0);
}

std::optional<InputRecord> ReadInputRecord(std::string_view record) {
  std::optional<std::string_view> mask = TextAfter(record, "di");
  if (mask) mask = TextAfter(*mask, "currmask=");
  if (!mask) return std::nullopt;
  mask->remove_suffix(std::min(kTrailerSize, mask->size()));
  return InputRecord{.mask = DecimalOrZero(*mask), .time = ReadTime(record)};
}

// The length of the record at the start of `data`: empty until all of it is there, and 0 when the
// length is one that cannot be stepped over.
std::optional<size_t> MeasureRecord(std::string_view data) {
  const size_t digits_end = data.find_first_not_of("0123456789", kLengthOffset);
  if (digits_end == kNotFound) return std::nullopt;
  const size_t length = DecimalOrZero(data.substr(kLengthOffset, digits_end - kLengthOffset));
  if (length <= digits_end) return 0;
  if (length > data.size()) return std::nullopt;
  return length;
}

// `data` from its first tag on or, without one, from what may be a tag that a read has cut.
std::string_view SkipToTag(std::string_view data) {
  const size_t position = data.find(kTag);
  if (position != kNotFound) return data.substr(position);
  data.remove_prefix(data.size() - std::min(data.size(), kTag.size()));
  while (!kTag.starts_with(data)) data.remove_prefix(1);
  return data;
}

}  // namespace

size_t ParseEventRecords(std::string_view data,
                         const std::function<void(const InputRecord&)>& handle) {
  // Records follow each other without gaps, so the tag is needed only to get into step.
  std::string_view rest = SkipToTag(data);
  while (!rest.empty()) {
    const std::optional<size_t> length = MeasureRecord(rest);
    if (length > 0U) {
      if (const auto record = ReadInputRecord(rest.substr(0, *length))) handle(*record);
      rest.remove_prefix(*length);
    } else if (!length && kTag.starts_with(rest.substr(0, kTag.size()))) {
      break;
    } else {
      rest = SkipToTag(rest.substr(1));
    }
  }
  return data.size() - rest.size();
}

}  // namespace tolvik
