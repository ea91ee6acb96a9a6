// The messages on the metadata track of a camera's stream: results of its motion detection and of
// its video analytics. Each has a header of four little-endian words (the header's length, the
// type, one that is not read, the payload's length) and may come in several chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/bytes.h"

namespace tolvik {

enum class MetadataType : uint32_t {
  kMotion = 0x004F4644,     // 'OFD'
  kAnalytics = 0x00564341,  // 'VCA'
};

struct MetadataMessage {
  MetadataType type;  // may be neither of the two
  ByteView bytes;     // with the header
  ByteView payload;
};

class MetadataAssembler {
 public:
  static constexpr size_t kMaxMessageSize = 65536;

  // The message that `chunk` completes, which lies in the chunk or in this object and is valid
  // until the next call. Chunks that add up to no message are dropped.
  std::optional<MetadataMessage> Add(ByteView chunk);

 private:
  std::vector<uint8_t> pieces_;  // used only by a message of several chunks
  bool collecting_ = false;
};

// Whether a motion message reports motion. Empty when it is malformed or of an unknown kind.
std::optional<bool> ParseMotionPayload(ByteView payload);

struct AnalyticsEvent {
  enum class Kind { kRuleActive, kTamper };

  Kind kind;
  std::string rule_name;

  bool operator==(const AnalyticsEvent&) const = default;
};

// The events of an analytics message that call for an alarm, in their order.
std::vector<AnalyticsEvent> ParseAnalyticsMessage(ByteView message);

}  // namespace tolvik
