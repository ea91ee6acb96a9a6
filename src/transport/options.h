// The settings that a session hands to its transport.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/text.h"

namespace tolvik::transport {

// Keys are compared exactly. This layer reads "RBuffSize" (the least size of a socket's receive
// buffer), "backchannel_audio" and "post_receiver_reports".
class Options {
 public:
  // From a text such as "IP=V4,Protocol=tcp". A piece without "=" is ignored.
  explicit Options(std::string_view text = {});

  void Upsert(std::string_view key, std::string_view value);
  std::optional<std::string> Find(std::string_view key) const;

  const KeyValueMap& values() const { return values_; }

 private:
  KeyValueMap values_;
};

}  // namespace tolvik::transport
