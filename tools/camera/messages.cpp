/*
 * Builds the byte strings that a camera sends and takes apart the talk-back that it receives.
 * Notify records are text that states its own length, while metadata messages are a binary header
 * and a payload, which for analytics is XML. Talk-back is checked by building the header that
 * should have come and comparing it with the input.
 */
#include "tools/camera/messages.h"

#include <tinyxml.h>

#include <initializer_list>

#include "util/bytes.h"

namespace tolvik::sim {
namespace {

constexpr uint32_t kMotionType = 0x004F4644;     // 'OFD'
constexpr uint32_t kAnalyticsType = 0x00564341;  // 'VCA'
constexpr uint32_t kTalkBackHeaderSize = 64;

std::string LittleEndian(std::initializer_list<uint32_t> words) {
  std::string bytes;
  for (const uint32_t word : words) {
    // The lowest byte goes first, on any machine: 16 becomes 10 00 00 00 in hex.
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(word >> shift);
  }
  return bytes;
}

// The length counts the whole record, its own digits too.
std::string NotifyRecord(const std::string& body) {
  // The length depends on its own digits, so it is found by trial. The 14 bytes of
  // "type=keepalive" and 11 fixed ones make 25, and two digits bring the record to 27. A body of
  // 87 bytes gives 101, as 98 and two digits would already need a third.
  for (size_t length = body.size();; ++length) {
    std::string record = "DOOFTEN|" + std::to_string(length) + "\n" + body + "\r\n";
    if (record.size() == length) return record;
  }
}

std::string MetadataMessage(uint32_t type, const std::string& payload) {
  // The four words make a header of 16 bytes, and the last word counts the payload alone.
  return LittleEndian({16, type, 0, static_cast<uint32_t>(payload.size())}) + payload;
}

std::string AnalyticsMessage(const std::string& event) {
  // The event goes in as markup, so a caller must escape any free text in it first.
  return MetadataMessage(kAnalyticsType, R"(<?xml version="1.0"?><vca><events><event>)" + event +
                                             "</event></events></vca>");
}

std::string TalkBackHeader(uint32_t total_size, uint8_t law) {
  // These fields fill 28 bytes, with the total size at offset 12 and the law at offset 24, where
  // TakeTalkBackPackets reads them. The resize fills the rest with zeros.
  std::string header = LittleEndian({kTalkBackHeaderSize}) + "FOOD" +
                       LittleEndian({0x54454E00, total_size, 0, 0, law | 1U << 8});
  header.resize(kTalkBackHeaderSize);
  return header;
}

}  // namespace

std::string InputRecord(unsigned mask, std::optional<int64_t> unix_seconds) {
  // Without a time the "dts=" line stays, with nothing after it. The mask is decimal: inputs 0 and
  // 2 closed give 5.
  return NotifyRecord("dts=" + (unix_seconds ? std::to_string(*unix_seconds) : "") +
                      "\ntype=di\ncurrmask=" + std::to_string(mask));
}

std::string KeepAliveRecord() { return NotifyRecord("type=keepalive"); }

std::string MotionMessage(bool moving) {
  constexpr uint32_t kZones = 8;
  constexpr uint32_t kZonesOffset = 20;
  std::string zones(kZones, '\0');
  zones.back() = moving ? 1 : 0;
  // The zones begin at 20 because five words stand before them.
  return MetadataMessage(kMotionType, LittleEndian({kZonesOffset, 0, 16 + kZones, 1, 3}) + zones);
}

std::string RuleMessage(std::string_view active_rule) {
  std::string name;
  TiXmlBase::EncodeString(std::string(active_rule), &name);
  return AnalyticsMessage("<rule_name>" + name + "</rule_name><status>2</status>");
}

std::string TamperMessage() { return AnalyticsMessage("<type>tamper</type>"); }

std::vector<TalkBackPacket> TakeTalkBackPackets(std::string& input) {
  std::vector<TalkBackPacket> packets;
  // A whole header must be there before the size and the law can be read from it.
  while (input.size() >= kTalkBackHeaderSize) {
    const uint32_t size = ByteReader(AsBytes(input).subspan(12)).U32LittleEndian();
    const auto law = static_cast<TalkBackPacket::Law>(input[24]);
    if (law != TalkBackPacket::kMuLaw && law != TalkBackPacket::kALaw) break;
    // A size below the header's would put the end of the samples before their beginning. A packet
    // that is still incomplete stays in the input for a later call.
    if (size < kTalkBackHeaderSize || size > input.size()) break;
    if (!input.starts_with(TalkBackHeader(size, law))) break;
    packets.push_back({law, {input.begin() + kTalkBackHeaderSize, input.begin() + size}});
    input.erase(0, size);
  }
  return packets;
}

}  // namespace tolvik::sim
