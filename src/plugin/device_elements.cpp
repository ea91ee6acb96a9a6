#include "plugin/device_elements.h"

#include "host/event_documents.h"
#include "host/log.h"
#include "util/xml.h"

namespace tolvik {

const TiXmlElement* RootOf(const XmlDocument& document, const char* kind) {
  if (!document.Error()) return document.FirstChildElement(kRootElement);
  Log(LogLevel::kError, "%s xml document error %s", kind, document.ErrorDesc());
  return nullptr;
}

std::vector<const TiXmlElement*> ModuleElements(const TiXmlElement& parent, const char* name,
                                                uint32_t module_id) {
  std::vector<const TiXmlElement*> found;
  for (const TiXmlElement& element : Children(parent, name)) {
    if (Int64Attribute(element, "ID") == int64_t{module_id}) found.push_back(&element);
  }
  return found;
}

std::vector<DeviceElement> DeviceElements(const TiXmlElement& parent) {
  std::vector<DeviceElement> found;
  for (const TiXmlElement& element : Children(parent, "Device")) {
    const int64_t number = Int64Attribute(element, "Number").value_or(0);
    if (number >= 1 && number <= kHighestDeviceNumber) {
      found.push_back({static_cast<uint32_t>(number), element});
    }
  }
  return found;
}

}  // namespace tolvik
