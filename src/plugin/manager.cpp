// The manager's start and end, its device table and its messages.

#include "plugin/manager.h"

#include "host/event_documents.h"
#include "host/host_link.h"
#include "plugin/saved_configuration.h"
#include "util/xml.h"

namespace tolvik {
namespace {

constexpr size_t kHttpRequestsPerDevice = 6;
constexpr size_t kDelayedTasksPerDevice = 8;

size_t CountDeviceElements(const TiXmlElement& root) {
  size_t count = 0;
  for (const TiXmlElement& devices : Children(root, "Devices")) {
    for ([[maybe_unused]] const TiXmlElement& device : Children(devices, "Device")) ++count;
  }
  return count;
}

}  // namespace

ipManager::~ipManager() {
  for (std::unique_ptr<ipDevice>& device : devices_) device.reset();  // in table order
}

void ipManager::Start() {
  SendModulesDocument();
  identity_.OnStart();

  device_count_ = 0;
  XmlDocument saved;
  const SavedConfiguration loaded = LoadSavedConfiguration(saved, identity_.GetConfigFileName());
  if (loaded == SavedConfiguration::kInTheWay ||
      loaded == SavedConfiguration::kLoadedBesideAnUnreadableFile) {
    saves_configuration_ = false;
  }
  if (loaded == SavedConfiguration::kLoaded ||
      loaded == SavedConfiguration::kLoadedBesideAnUnreadableFile) {
    const TiXmlElement* root = saved.FirstChildElement(kRootElement);
    if (!root) return;  // not our file: leave it as it is
    SetDeviceCount(CountDeviceElements(*root));
    ApplyConfigurationDocument(saved, true);
  }
  SendDevicesDocument();
}

void ipManager::RequestStop() {
  stop_ = true;
  identity_.OnStop();
}

ipDevice* ipManager::GetDevice(uint32_t number) const {
  return number >= 1 && number <= devices_.size() ? devices_[number - 1].get() : nullptr;
}

void ipManager::SetDeviceCount(size_t count) {
  if (count != 0 && count != device_count_) {
    executors_.requests.SetMaxRequests(kHttpRequestsPerDevice * count);
    executors_.tasks.SetMaxEntries(kDelayedTasksPerDevice * count);
  }
  device_count_ = count;
}

void ipManager::HandleWaitingMessages() {
  // Not those that arrive meanwhile, or a host that keeps posting would starve the cameras.
  for (size_t waiting = queue_.size(); waiting > 0; --waiting) {
    if (const std::optional<Msg> message = queue_.Take()) msghandler(*message);
  }
}

void ipManager::msghandler(const Msg& message) {
  if (message.id < Msg::Id::kConfiguration || message.id > Msg::Id::kSendDevices) return;

  const ByteView data(static_cast<const uint8_t*>(message.data), message.length);
  const bool for_device = message.destination.device() != 0;
  XmlDocument document;
  if (for_device) {
    DeliverDeviceData(data, message.destination);
  } else {
    document.ParseText(AsText(data));
  }
  ReleaseHostBuffer(message.data);

  if (message.id == Msg::Id::kConfiguration) {
    ApplyConfigurationDocument(document, false);
  } else if (message.id == Msg::Id::kSendDevices) {
    SendDevicesDocument();
  } else if (!for_device) {
    ApplyCommandDocument(document);
  }
}

void ipManager::DeliverDeviceData(ByteView data, AddressWord destination) {
  if (ipDevice* device = GetDevice(destination.device())) {
    device->DeliverData(data, destination.channel());
  }
}

}  // namespace tolvik
