// What a camera sends on its event-notify port and its metadata track, and takes as talk-back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::sim {

// Bit i of the mask is set while input i is closed.
std::string InputRecord(unsigned mask, std::optional<int64_t> unix_seconds);
std::string KeepAliveRecord();

std::string MotionMessage(bool moving);
std::string RuleMessage(std::string_view active_rule);
std::string TamperMessage();

struct TalkBackPacket {
  enum Law : uint8_t { kMuLaw = 0x81, kALaw = 0x82 };

  Law law;
  std::vector<uint8_t> samples;

  bool operator==(const TalkBackPacket&) const = default;
};

// Takes the whole packets off the front of `input`. It stops for good at a header in which any
// byte is wrong.
std::vector<TalkBackPacket> TakeTalkBackPackets(std::string& input);

}  // namespace tolvik::sim
