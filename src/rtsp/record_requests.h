// The host's requests to mark a stream's frames for recording.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

class TiXmlElement;

namespace tolvik {

class RecordRequests {
 public:
  // Starts the request of the element's Action, or sets its end. An element that lacks one of its
  // numbers is ignored.
  void Apply(const TiXmlElement& request);

  // Forgets the requests that have ended.
  bool AnyActive();

 private:
  std::map<int, std::optional<int64_t>> ends_;  // by action, in Unix milliseconds
};

}  // namespace tolvik
