#include "tools/host/wording.h"

#include <optional>

#include "tolvik/plugin.h"
#include "util/text.h"

namespace tolvik::testbench {
namespace {

using Names = std::map<int, std::string>;

const Names kCodecs = {{0, "M-JPEG"}, {4, "MPEG-4"}, {5, "H.264"}, {6, "H.265"}};
const Names kTransports = {{0, "no known transport"}, {1, "RTSP"},
                           {2, "RTP over UDP"},       {3, "RTP over TCP"},
                           {6, "an HTTP tunnel"},     {7, "an HTTPS tunnel"}};

std::optional<int> Number(const TiXmlElement* element, const char* name) {
  return element ? IntAttribute(*element, name) : std::nullopt;
}

std::string NameOf(const Names& names, int number) {
  const auto entry = names.find(number);
  return entry != names.end() ? entry->second : std::to_string(number);
}

// Adds to a list in words, unless there is nothing to add.
void Append(std::string& list, const std::string& item, const char* label = "") {
  if (!item.empty()) list += (list.empty() ? "" : ", ") + (label + item);
}

std::string Count(std::optional<int> count, const std::string& thing) {
  return count > 0 ? std::to_string(*count) + " " + thing + (count > 1 ? "s" : "") : "";
}

// Cameras ---------------------------------------------------------------------------------------

std::string DescribeAddress(const TiXmlElement& device) {
  return (Number(&device, "Enabled") == 0 ? "is disabled at " : "is at ") +
         TextOf(&device, "ipAddress") + ":" + TextOf(&device, "Port") + ", user " +
         TextOf(&device, "username");
}

std::string DescribeModel(const TiXmlElement& device) {
  if (TextOf(&device, "Name").empty()) return "";
  std::string line =
      "is a " + std::string(Trim(TextOf(&device, "OEM") + " " + TextOf(&device, "Name")));
  Append(line, TextOf(&device, "Firmware"), "firmware ");
  Append(line, TextOf(&device, "Serial"), "serial ");
  return line;
}

std::string DescribeVideo(const TiXmlElement* channel) {
  // The quality is negative until the camera has told its settings.
  if (Number(channel, "Quality") < 0) return "";
  return "is set to " + NameOf(kCodecs, Number(channel, "Standard").value_or(-1)) + " " +
         TextOf(channel, "Width") + "x" + TextOf(channel, "Height") + ", " +
         TextOf(channel, "Framerate") + " frames/s, quality " + TextOf(channel, "Quality");
}

std::string DescribeEquipment(const TiXmlElement& device, const TiXmlElement* channel) {
  const TiXmlElement* trigger = device.FirstChildElement("Trigger");
  std::string list;
  if (device.FirstChildElement("Audio")) Append(list, "audio");
  if (device.FirstChildElement("PTZ")) Append(list, "PTZ");
  Append(list, Count(Number(trigger, "Inputs"), "input"));
  Append(list, Count(Number(trigger, "Outputs"), "output"));
  Append(list, Count(Number(channel, "MotionWindows"), "motion zone"));
  return list.empty() ? "" : "has " + list;
}

std::string DescribeRules(const RuleNames& rules) {
  std::string list;
  for (const auto& [id, name] : rules) Append(list, '"' + name + '"');
  return list.empty() ? "" : "has the analytics rules " + list;
}

// Events ----------------------------------------------------------------------------------------

std::string DescribeConnection(const TiXmlElement* channel) {
  if (Number(channel, "Connected") == 1) return "stream connected";
  const int status = Number(channel, "Status").value_or(1);  // 1 gives no reason
  return "stream not connected" + (status == 1 ? "" : " (status " + std::to_string(status) + ")");
}

std::string DescribeContact(const char* kind, const TiXmlElement* contact) {
  return kind + std::to_string(int64_t{Number(contact, "Number").value_or(0)} + 1);
}

std::string StartsOrEnds(const TiXmlElement* element, const char* state) {
  return Number(element, state) == 1 ? " starts" : " ends";
}

// Anything else ---------------------------------------------------------------------------------

std::string Outline(const TiXmlElement& element) {
  std::string line = element.Value();
  for (const TiXmlAttribute* item = element.FirstAttribute(); item; item = item->Next()) {
    const std::string name = item->Name();
    if (name == "ID" && item->Value() == std::to_string(kModuleId)) continue;
    line += " " + name + "=" + (Contains(ToLower(name), "password") ? "***" : item->Value());
  }
  const TiXmlElement* child = element.FirstChildElement();
  if (!child) return line;
  const std::string children = OutlineChildren(element);
  return line + " > " + (child->NextSiblingElement() ? "(" + children + ")" : children);
}

}  // namespace

std::string TextOf(const TiXmlElement* element, const char* name) {
  return std::string(element ? TextAttribute(*element, name).value_or("") : "");
}

std::vector<std::string> DescribeCamera(const TiXmlElement& device, const RuleNames& rules) {
  const TiXmlElement* channel = FindElement(device, {"Codec", "Encoder", "Channel"});
  const std::string model = DescribeModel(device);
  // Before the camera has named itself, the rest is only what the saved file remembers.
  if (model.empty()) return {DescribeAddress(device)};

  std::vector<std::string> lines = {DescribeAddress(device), model,
                                    DescribeEquipment(device, channel), DescribeRules(rules),
                                    DescribeVideo(channel)};
  std::erase(lines, "");
  return lines;
}

std::string DescribeEvent(const TiXmlElement& device, const RuleNames& rules) {
  if (const std::optional<int> transport = Number(&device, "TransportStatus")) {
    return "stream connecting with " + NameOf(kTransports, *transport);
  }
  if (const auto* channel = FindElement(device, {"Codec", "Encoder", "Channel"})) {
    return DescribeConnection(channel);
  }
  if (const auto* video = FindElement(device, {"Video", "Input"}); Number(video, "Motion")) {
    return "motion" + StartsOrEnds(video, "Motion");
  }
  if (const auto* input = FindElement(device, {"Trigger", "Input"})) {
    return DescribeContact("alarm on input ", input) + StartsOrEnds(input, "Alarm");
  }
  if (const auto* output = FindElement(device, {"Trigger", "Output"})) {
    return DescribeContact("pulse on output ", output) + StartsOrEnds(output, "Alarm");
  }
  if (const auto* rule = FindElement(device, {"Input", "Rule"})) {
    // Not "ends": the plug-in says this of all rules together, also of those that never started.
    return "analytics rule \"" + NameOf(rules, Number(rule, "ID").value_or(-1)) + "\" is " +
           (Number(rule, "Alarm") == 1 ? "triggered" : "quiet");
  }
  return Outline(device);
}

std::string OutlineChildren(const TiXmlElement& parent) {
  std::string list;
  for (auto* child = parent.FirstChildElement(); child; child = child->NextSiblingElement()) {
    Append(list, Outline(*child));
  }
  return list;
}

}  // namespace tolvik::testbench
