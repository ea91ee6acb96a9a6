#include "camera/streams/metadata_messages.h"

#include <algorithm>
#include <string_view>

#include "camera/streams/analytics_rule.h"
#include "util/text.h"
#include "util/xml.h"
#include "util/xml_document.h"

namespace tolvik {
namespace {

constexpr uint8_t kMotionBytesKind = 3;
constexpr int32_t kMotionBlockOverhead = 16;  // counted in the block's length
constexpr int kMaxEventsPerMessage = 14;

struct Header {
  MetadataType type;
  size_t header_size;
  size_t message_size;
};

// The lengths are signed. Read as unsigned, a negative one is simply far too large.
std::optional<Header> ReadHeader(ByteView bytes) {
  ByteReader reader(bytes);
  const size_t header_size = reader.U32LittleEndian();
  const auto type = static_cast<MetadataType>(reader.U32LittleEndian());
  reader.Skip(4);
  const uint64_t message_size = uint64_t{header_size} + reader.U32LittleEndian();
  if (!reader.ok() || message_size > MetadataAssembler::kMaxMessageSize) return std::nullopt;
  return Header{type, header_size, message_size};
}

// Empty also for an element without text.
std::string_view TextOf(const TiXmlElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? text : "";
}

bool IsActiveStatus(std::string_view status) {
  return status == "1" || status == "2" || status == "4";
}

std::vector<AnalyticsEvent> ReadEvents(const TiXmlElement& list) {
  std::vector<AnalyticsEvent> events;
  int count = 0;
  for (const TiXmlElement& event : Children(list, "event")) {
    if (++count > kMaxEventsPerMessage) break;
    if (const TiXmlElement* rule = event.FirstChildElement("rule_name")) {
      if (!TextOf(rule).empty() && IsActiveStatus(TextOf(event.FirstChildElement("status")))) {
        events.push_back({AnalyticsEvent::Kind::kRuleActive, std::string(TextOf(rule))});
      }
    } else if (const TiXmlElement* type = event.FirstChildElement("type")) {
      if (TextOf(type) == "tamper") events.push_back({AnalyticsEvent::Kind::kTamper, kTamperRule});
    } else {
      break;
    }
  }
  return events;
}

}  // namespace

std::optional<MetadataMessage> MetadataAssembler::Add(ByteView chunk) {
  if (collecting_) pieces_.insert(pieces_.end(), chunk.begin(), chunk.end());
  const ByteView bytes = collecting_ ? ByteView(pieces_) : chunk;

  // After a lost packet the middle of a message passes for a start. Its lengths give it away at
  // once, and waiting for that many bytes would swallow the good messages that follow.
  const std::optional<Header> header = ReadHeader(bytes);
  const bool incomplete = header && bytes.size() < header->message_size;
  if (incomplete && !collecting_) pieces_.assign(chunk.begin(), chunk.end());
  collecting_ = incomplete;

  if (!header || bytes.size() != header->message_size) return std::nullopt;
  return MetadataMessage{header->type, bytes, bytes.subspan(header->header_size)};
}

std::optional<bool> ParseMotionPayload(ByteView payload) {
  ByteReader fields(payload);
  const uint32_t offset = fields.U32LittleEndian();
  const uint32_t must_be_zero = fields.U32LittleEndian();
  const auto block_length = static_cast<int32_t>(fields.U32LittleEndian());
  const uint32_t must_not_be_zero = fields.U32LittleEndian();
  const uint8_t kind = fields.U8();
  if (must_be_zero != 0 || must_not_be_zero == 0 || kind != kMotionBytesKind) return std::nullopt;
  if (block_length <= kMotionBlockOverhead) return false;

  ByteReader block(payload);
  block.Skip(offset);
  const ByteView motion = block.Take(block_length - kMotionBlockOverhead);
  if (!block.ok()) return std::nullopt;
  return std::any_of(motion.begin(), motion.end(), [](uint8_t byte) { return byte != 0; });
}

std::vector<AnalyticsEvent> ParseAnalyticsMessage(ByteView message) {
  const std::string_view text = AsText(message);
  const size_t start = text.find("<?xml");
  if (start == std::string_view::npos || !Contains(text, "</vca>")) return {};

  XmlDocument document;
  if (!document.ParseText(text.substr(start))) return {};
  const TiXmlElement* list = FindElement(document, {"vca", "events"});
  return list ? ReadEvents(*list) : std::vector<AnalyticsEvent>();
}

}  // namespace tolvik
