// Command documents: the manager only finds the device that each command is for.

#include "plugin/manager.h"
#include "util/xml.h"

namespace tolvik {

void ipManager::ApplyCommandDocument(const XmlDocument& document) {
  const TiXmlElement* root = RootOf(document, "write");
  if (!root) return;

  if (identity_.GetPtzInterfaceVersion() != 0) {
    for (const TiXmlElement* ptz : ModuleElements(*root, "PTZ", identity_.GetModuleId())) {
      RouteCommands(*ptz);
    }
  }
  RouteCommands(*root);

  for (const TiXmlElement& services : Children(*root, "WebServices")) {
    for (const auto& [number, element] : DeviceElements(services)) {
      if (ipDevice* device = GetDevice(number)) device->ApplyWebServicesElement(element);
    }
  }
  // A Storage element may be there too, but this plug-in reserves no storage.
}

void ipManager::RouteCommands(const TiXmlElement& parent) {
  for (const TiXmlElement* devices : ModuleElements(parent, "Devices", identity_.GetModuleId())) {
    for (const auto& [number, element] : DeviceElements(*devices)) {
      if (ipDevice* device = GetDevice(number)) device->HandleCommand(element);
    }
  }
}

}  // namespace tolvik
