// Configuration documents, from the host or from the saved file. They are deltas: a device that a
// document does not name stays as it is.

#include "plugin/manager.h"
#include "util/xml.h"

namespace tolvik {

void ipManager::ApplyConfigurationDocument(const XmlDocument& document, bool initial) {
  const TiXmlElement* root = RootOf(document, "config");
  if (!root) return;

  // The saved file is about devices whatever its Delta says.
  const std::optional<int> delta = initial ? 1 : IntAttribute(*root, "Delta");
  if (!delta) return;
  if (*delta == 0) {
    ApplyGlobals(*root);
    return;
  }

  bool changed = ApplyDevices(*root, initial);
  if (changed) {
    size_t count = 0;
    ForEachDevice([&](ipDevice&) { ++count; });
    SetDeviceCount(count);
  }
  changed |= ApplyAnalytics(*root, initial);
  if (changed) SendDevicesDocument();
}

bool ipManager::ApplyDevices(const TiXmlElement& root, bool& initial) {
  bool changed = false;
  for (const TiXmlElement* devices : ModuleElements(root, "Devices", identity_.GetModuleId())) {
    if (initial && identity_.SupportsSecondsPerConnect()) ApplySecondsPerConnect(*devices);
    for (const auto& [number, element] : DeviceElements(*devices)) {
      changed |= ApplyDevice(number, element, initial);
    }
  }
  return changed;
}

// An attempt to create a device sets `initial` for the rest of the document.
bool ipManager::ApplyDevice(uint32_t number, const TiXmlElement& element, bool& initial) {
  if (TextAttribute(element, "ipAddress") == "") return RemoveDevice(number);

  std::unique_ptr<ipDevice>& device = devices_[number - 1];
  if (device) return device->ApplyConfiguration(element, initial);

  const auto mode = initial ? ConfigMode::Mode::kSavedFile : ConfigMode::Mode::kHostDocument;
  initial = true;
  device = identity_.CreateDevice(number);
  if (!device) return false;
  device->SetConfigMode(mode);
  device->ApplyConfiguration(element, true);
  return true;
}

bool ipManager::RemoveDevice(uint32_t number) {
  if (!GetDevice(number)) return false;
  identity_.OnDeviceRemoved(number);
  devices_[number - 1].reset();
  return true;
}

bool ipManager::ApplyAnalytics(const TiXmlElement& root, bool initial) {
  bool changed = false;
  for (const TiXmlElement* analytics : ModuleElements(root, "Analytics", identity_.GetModuleId())) {
    for (const auto& [number, element] : DeviceElements(*analytics)) {
      if (ipDevice* device = GetDevice(number)) {
        changed |= device->ApplyDeviceElement(element, initial);
      }
    }
  }
  return changed;
}

void ipManager::ApplyGlobals(const TiXmlElement& root) {
  const TiXmlElement* globals = FindElement(root, {"Servers", "Server", "Globals"});
  if (!globals) return;

  const std::optional<std::string_view> server = TextAttribute(*globals, "IPCameraNTPAddress");
  if (server && *server != identity_.ntp_address()) {
    identity_.SetNtpAddress(std::string(*server));
    ForEachDevice([](ipDevice& device) { device.SyncTime(); });
  }
  ApplySecondsPerConnect(*globals);
}

void ipManager::ApplySecondsPerConnect(const TiXmlElement& element) {
  if (const std::optional<int> seconds = IntAttribute(element, "SecondsPerConnect")) {
    identity_.SetSecondsPerConnect(*seconds);
  }
}

}  // namespace tolvik
