// Puts what the plug-in's documents say into words.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "util/xml.h"

namespace tolvik::testbench {

// The names that the Devices document gives to a camera's analytics rules, by id.
using RuleNames = std::map<int, std::string>;

// Empty when the attribute is missing, or the element is.
std::string TextOf(const TiXmlElement* element, const char* name);

// What a Device element of the Devices document says, a line for each subject that is known yet.
std::vector<std::string> DescribeCamera(const TiXmlElement& device, const RuleNames& rules);

// What the Device element of an event document says. Inputs and outputs are counted from 1.
std::string DescribeEvent(const TiXmlElement& device, const RuleNames& rules);

// All that is inside any element, on one line, but for passwords and the module's number.
std::string OutlineChildren(const TiXmlElement& parent);

}  // namespace tolvik::testbench
