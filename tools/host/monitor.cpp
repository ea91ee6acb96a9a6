#include "tools/host/monitor.h"

#include <algorithm>
#include <utility>

#include "tools/host/console.h"
#include "util/xml_document.h"

namespace tolvik::testbench {
namespace {

const char* LevelName(LogLevel level) {
  if (level >= LogLevel::kSevere) return "SEVERE";
  if (level >= LogLevel::kError) return "error";
  if (level >= LogLevel::kNotice) return "notice";
  return level >= LogLevel::kInfo ? "info" : "trace";
}

int NumberOf(const TiXmlElement& device) { return IntAttribute(device, "Number").value_or(0); }

RuleNames FindRules(const TiXmlElement* analytics, int camera) {
  RuleNames rules;
  if (!analytics) return rules;
  for (const TiXmlElement& device : Children(*analytics, "Device")) {
    const TiXmlElement* input = device.FirstChildElement("Input");
    if (!input || NumberOf(device) != camera) continue;
    for (const TiXmlElement& rule : Children(*input, "Rule")) {
      rules[IntAttribute(rule, "ID").value_or(-1)] = TextOf(&rule, "Name");
    }
  }
  return rules;
}

}  // namespace

void Monitor::Take(const HostEventRecord& record) {
  const std::lock_guard lock(mutex_);
  switch (record.event_class) {
    case EventClass::kVideoFrame:
    case EventClass::kAudioFrame:
      return streams_.Take(record);
    case EventClass::kStatusDocument:
    case EventClass::kConfigurationDocument:
      return TakeDocument(record);
    case EventClass::kLogLine:
      if (record.log.level < log_level_) return;
      return PrintLine(LevelName(record.log.level), static_cast<const char*>(record.payload));
    case EventClass::kBufferRelease:
      return;
  }
}

void Monitor::TakeDocument(const HostEventRecord& record) {
  XmlDocument document;
  document.ParseText({static_cast<const char*>(record.payload), record.payload_length});
  const TiXmlElement* root = document.RootElement();
  const TiXmlElement* section = root ? root->FirstChildElement() : nullptr;
  if (document.Error() || !section) return PrintLine("plug-in", "sent an unreadable document");

  if (record.event_class == EventClass::kStatusDocument) {
    TakeEvents(*section);
  } else if (const TiXmlElement* module = section->FirstChildElement("Module")) {
    PrintLine("plug-in", TextOf(module, "Name") + " " + TextOf(module, "Version") + " is loaded");
  } else {
    TakeDevices(*section, root->FirstChildElement("Analytics"));
  }
}

// The document holds every camera each time: only what is new in it is shown.
void Monitor::TakeDevices(const TiXmlElement& devices, const TiXmlElement* analytics) {
  defaults_ = {TextOf(&devices, "DefaultUsername"), TextOf(&devices, "DefaultPassword"),
               TextOf(&devices, "DefaultPort")};
  std::map<int, Camera> before = std::exchange(cameras_, {});
  for (const TiXmlElement& device : Children(devices, "Device")) {
    const int number = NumberOf(device);
    Camera& camera = cameras_[number];
    camera.rules = FindRules(analytics, number);
    camera.description = DescribeCamera(device, camera.rules);
    const std::vector<std::string>& shown = before[number].description;
    for (const std::string& line : camera.description) {
      if (std::count(shown.begin(), shown.end(), line) == 0) PrintLine(CameraName(number), line);
    }
    before.erase(number);
  }
  for (const auto& [number, camera] : before) PrintLine(CameraName(number), "is removed");
}

void Monitor::TakeEvents(const TiXmlElement& section) {
  for (const TiXmlElement& device : Children(section, "Device")) {
    const auto camera = cameras_.find(NumberOf(device));
    PrintLine(CameraName(NumberOf(device)),
              DescribeEvent(device, camera != cameras_.end() ? camera->second.rules : RuleNames()));
  }
}

CameraDefaults Monitor::defaults() const {
  const std::lock_guard lock(mutex_);
  return defaults_;
}

void Monitor::PrintStatus() {
  const std::lock_guard lock(mutex_);
  streams_.PrintStatus();
}

void Monitor::Finish() {
  const std::lock_guard lock(mutex_);
  streams_.Finish();
}

}  // namespace tolvik::testbench
