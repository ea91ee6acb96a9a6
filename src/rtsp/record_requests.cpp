/*
 * Keeps one optional end per action; an entry without one stays active until a later request sets
 * it.
 */
#include "rtsp/record_requests.h"

#include <algorithm>

#include "util/clock.h"
#include "util/xml.h"

namespace tolvik {
namespace {

// Far from any real time, and far from overflow when turned into milliseconds.
constexpr int64_t kSecondsLimit = int64_t{1} << 48;

}  // namespace

void RecordRequests::Apply(const TiXmlElement& request) {
  const auto seconds = Int64Attribute(request, "Time");
  const auto milliseconds = IntAttribute(request, "Milliseconds");
  const auto action = IntAttribute(request, "Action");
  const auto record = IntAttribute(request, "Record");
  if (!seconds || !milliseconds || !action || !record) return;

  std::optional<int64_t>& end = ends_[*action];
  end.reset();
  // Time 10 with Milliseconds 250 ends at 10250; a nonzero Record leaves the end open, even where
  // one was set.
  if (*record == 0)
    end = std::clamp(*seconds, -kSecondsLimit, kSecondsLimit) * 1000 + *milliseconds;
}

bool RecordRequests::AnyActive() {
  // An end equal to the present moment already counts as past.
  std::erase_if(ends_, [](const auto& request) {
    return request.second && *request.second <= UnixMilliseconds();
  });
  return !ends_.empty();
}

}  // namespace tolvik
