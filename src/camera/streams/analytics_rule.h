// The video-analytics rules that are set up on a camera.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace tolvik {

// Tamper detection is held as one more rule, with this as its name and its type.
inline constexpr const char* kTamperRule = "tamper";

struct AnalyticsRule {
  std::string name;
  std::string type;
  bool active = false;  // an event of the rule is in progress
};

// By the id under which the host knows each rule.
using AnalyticsRules = std::map<uint32_t, AnalyticsRule>;

}  // namespace tolvik
