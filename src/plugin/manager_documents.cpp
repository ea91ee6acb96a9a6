// The two documents that tell the host what this plug-in is and which cameras it serves.

#include <string>
#include <utility>
#include <vector>

#include "host/event_documents.h"
#include "host/host_link.h"
#include "plugin/manager.h"
#include "util/xml.h"

namespace tolvik {
namespace {

constexpr int kMaxDevices = 255;  // what an address word can name

std::string HttpConfigOptions(int preferred) {
  std::string options = std::to_string(preferred);
  for (const int other : {1, 2, 3}) {
    if (other != preferred) options.append(",").append(std::to_string(other));
  }
  return options;
}

TiXmlElement& AddDevicesElement(TiXmlElement& root, const ipPluginInstance& identity) {
  TiXmlElement& devices = AddElement(root, "Devices",
                                     {{"ID", identity.GetModuleId()},
                                      {"Description", identity.GetDescription()},
                                      {"MaxDevices", kMaxDevices},
                                      {"DefaultUsername", identity.GetDefaultUsername()},
                                      {"DefaultPassword", identity.GetDefaultPassword()}});
  if (const int preferred = identity.GetPreferredHttpConfigOption(); preferred >= 1) {
    SetAttributes(devices, {{"HttpConfigOptions", HttpConfigOptions(preferred)}});
  }
  if (identity.SupportsMetadata()) SetAttributes(devices, {{"SupportsMetadata", 1}});
  if (identity.SupportsSecondsPerConnect()) {
    SetAttributes(devices, {{"SecondsPerConnect", identity.SecondsPerConnect()}});
  }
  if (const uint16_t port = identity.GetDefaultPort(); port != 0) {
    SetAttributes(devices, {{"DefaultPort", port}});
  }

  for (uint32_t row = 0; row < identity.GetOemCount(); ++row) {
    AddElement(devices, "OEM",
               {{"Description", identity.GetOemDescription(row)},
                {"DefaultUsername", identity.GetOemDefaultUsername(row)},
                {"DefaultPassword", identity.GetOemDefaultPassword(row)}});
  }
  return devices;
}

}  // namespace

void ipManager::SendModulesDocument() {
  XmlDocument document;
  TiXmlElement& modules = AddElement(StartHostDocument(document, {{"Delta", 0}}), "Modules");
  AddElement(modules, "Module",
             {{"Name", identity_.GetName()},
              {"ID", identity_.GetModuleId()},
              {"Version", GetPluginVersion()}});
  SendXmlDocument(document, EventClass::kConfigurationDocument);
}

void ipManager::SendDevicesDocument() {
  XmlDocument document;
  TiXmlElement& root = StartHostDocument(document, {{"Delta", 0}});
  TiXmlElement& devices = AddDevicesElement(root, identity_);

  std::vector<std::pair<ipDevice*, TiXmlElement*>> described;
  ForEachDevice([&](ipDevice& device) {
    const TiXmlNode* previous = devices.LastChild();
    device.AddDeviceElements(devices);
    TiXmlNode* added = devices.LastChild();
    if (added != previous && added->ToElement())
      described.emplace_back(&device, added->ToElement());
  });
  if (identity_.SupportsAnalytics()) {
    TiXmlElement& analytics = AddElement(root, "Analytics", {{"ID", identity_.GetModuleId()}});
    ForEachDevice([&](ipDevice& device) { device.AddAnalyticsElements(analytics); });
  }
  const std::string for_host = document.PrintCompact();

  for (const auto& [device, element] : described) device->AddUnreportedSettings(*element);
  // A failed save leaves the previous file, and is no reason to keep the host in the dark.
  if (saves_configuration_) document.SafeSaveFile(identity_.GetConfigFileName());

  SendXmlText(for_host, EventClass::kConfigurationDocument);
}

}  // namespace tolvik
