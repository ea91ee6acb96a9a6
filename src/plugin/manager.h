// The object behind the entry points: it owns the devices, takes the host's messages and runs the
// one loop in which everything else happens.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "host/device.h"
#include "host/plugin_instance.h"
#include "plugin/device_elements.h"
#include "plugin/executors.h"
#include "tolvik/plugin.h"
#include "util/message_queue.h"
#include "util/xml_document.h"

namespace tolvik {

// A message from the host. The data stays the host's and is handed back once it has been read.
struct Msg {
  enum class Id {
    kConfiguration = 1,
    kData = 2,  // for one device or, addressed to device 0, a command document
    kCommand = 3,
    kSendDevices = 4,
  };

  Id id;
  const void* data = nullptr;
  uint32_t length = 0;
  AddressWord destination;
};

class ipManager {
 public:
  explicit ipManager(ipPluginInstance& identity, Executors executors = Executors::ProcessWide())
      : identity_(identity), executors_(executors) {}
  ~ipManager();

  // From any thread (manager.cpp).

  // Waits while the queue is full. False when it is full and the loop has ended.
  bool Post(const Msg& message) { return queue_.Post(message); }
  size_t WaitingMessages() const { return queue_.size(); }
  // For good: the loop ends after its current pass and does not run again.
  void RequestStop();
  bool running() const { return running_; }

  // All that follows belongs to one thread at a time: the one in Open, then the one in Read.

  // Introduces the plug-in to the host and applies the saved configuration.
  void Start();
  ipDevice* GetDevice(uint32_t number) const;
  void msghandler(const Msg& message);
  void DeliverDeviceData(ByteView data, AddressWord destination);

  // The loop (manager_loop.cpp).

  void ProcessingLoop();
  // Returns the time spent waiting for sockets.
  std::chrono::nanoseconds RunSelectPass();

  // Documents from the host (manager_configuration.cpp, manager_commands.cpp).

  // `initial` is set for the saved file.
  void ApplyConfigurationDocument(const XmlDocument& document, bool initial);
  void ApplyCommandDocument(const XmlDocument& document);

  // Documents to the host (manager_documents.cpp).

  void SendModulesDocument();
  // Also saves it as the configuration file, unless an unreadable one is in the way.
  void SendDevicesDocument();

 private:
  static constexpr size_t kQueueLimit = 5000;

  template <typename Action>
  void ForEachDevice(Action action) {
    for (const std::unique_ptr<ipDevice>& device : devices_) {
      if (device) action(*device);
    }
  }

  void SetDeviceCount(size_t count);

  void HandleWaitingMessages();
  int PrepareSockets();
  int RunHttpTransfers(bool& changed);
  void Idle(bool changed);
  std::chrono::nanoseconds ServeSockets(int highest, bool changed);

  bool ApplyDevices(const TiXmlElement& root, bool& initial);
  bool ApplyDevice(uint32_t number, const TiXmlElement& element, bool& initial);
  bool RemoveDevice(uint32_t number);
  bool ApplyAnalytics(const TiXmlElement& root, bool initial);
  void ApplyGlobals(const TiXmlElement& root);
  void ApplySecondsPerConnect(const TiXmlElement& element);
  void RouteCommands(const TiXmlElement& parent);

  ipPluginInstance& identity_;
  const Executors executors_;
  MessageQueue<Msg> queue_{kQueueLimit};
  std::atomic<bool> running_ = false;
  std::atomic<bool> stop_ = false;

  std::array<std::unique_ptr<ipDevice>, kHighestDeviceNumber> devices_;  // device n is at n - 1
  size_t device_count_ = 0;   // that the executors were last sized for
  bool has_devices_ = false;  // at any time so far
  FdSets sets_;               // kept between passes for its storage
  // Off for good once a file that could not be loaded could not be renamed aside either: a save
  // would put the Devices document in its place, and the cameras in it would be lost.
  bool saves_configuration_ = true;
};

}  // namespace tolvik
