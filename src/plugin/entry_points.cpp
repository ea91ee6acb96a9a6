// The eight functions that the library exports.

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "camera/udp_instance.h"
#include "host/host_link.h"
#include "host/log.h"
#include "plugin/manager.h"
#include "tolvik/plugin.h"

namespace tolvik {
namespace {

constexpr size_t kStallThreshold = 1000;

// Owned from Load to Unload. It is no smart pointer because a host may exit without Unload, and
// the manager must not then be destroyed under a thread that is still in Read.
ipManager* manager = nullptr;

// Once for as long as the library is in the process: a later Load does not set it again.
std::atomic<bool> stall_warning_armed = true;

void DescribePlugin(const ipPluginInstance& identity, LoadResult& result) {
  constexpr uint8_t kFlags[] = {0, 0, 1, 1, 0, 0};
  result.module_id = identity.GetModuleId();
  result.version = identity.GetVersion();
  result.secondary_version = identity.GetSecondaryVersion();
  result.ptz_interface_version = identity.GetPtzInterfaceVersion();
  result.fixed_word0 = 0x3000010;
  result.fixed_word1 = 0x1000010;
  std::ranges::fill(result.zero_words0, 0);
  std::ranges::fill(result.zero_words1, 0);
  std::ranges::copy(kFlags, result.flags);
}

// The host offers its data to every plug-in; some of it is answered without being taken.
bool IsForOthers(uint64_t destination) {
  const uint32_t module_id = UdpInstance::GetInstance().GetModuleId();
  const AddressWord address(static_cast<uint32_t>(destination));
  return destination == module_id || (address.device() != 0 && address.module_id() != module_id);
}

template <typename Result>
void Queue(const Msg& message, Result& result) {
  if (!message.data || message.length == 0 || !manager || !manager->Post(message)) return;
  if (manager->WaitingMessages() > kStallThreshold && stall_warning_armed.exchange(false)) {
    Log(LogLevel::kSevere, "The plug-in appears to have stalled.");
  }
  result.taken = 1;
  result.status = kStatusDone;
}

void RunLoop() {
  try {
    manager->ProcessingLoop();
    Log(LogLevel::kNotice, "Plug-in Read thread exiting.");
  } catch (const std::exception& error) {
    Log(LogLevel::kSevere, "Plug-in Read thread exiting due to %s", error.what());
  }
}

}  // namespace
}  // namespace tolvik

using namespace tolvik;

int32_t Load(const LoadRequest* request, LoadResult* result) {
  UdpInstance& identity = UdpInstance::GetInstance();
  ConnectHost(request->callback, &identity);
  DescribePlugin(identity, *result);
  manager = std::make_unique<ipManager>(identity).release();
  result->status = kStatusDone;
  return 0;
}

int32_t Unload(const void* /*request*/, StatusResult* result) {
  result->status = manager ? kStatusDone : kStatusNotDone;
  std::unique_ptr<ipManager>(std::exchange(manager, nullptr)).reset();
  UdpInstance::GetInstance().OnShutdown();
  return 0;
}

int32_t Open(const void* /*request*/, OpenResult* result) {
  result->status = kStatusNotDone;
  if (!manager) return 0;
  manager->Start();
  result->status = kStatusDone;
  return 0;
}

int32_t Close(const void* /*request*/, StatusResult* result) {
  result->status = kStatusNotDone;
  if (!manager) return 0;
  manager->RequestStop();
  result->status = kStatusDone;
  return 0;
}

int32_t Read(const IoRequest* request, IoResult* result) {
  result->status = kStatusNotDone;
  if (!request->run || !manager) return 0;
  RunLoop();
  result->status = kStatusDone;
  return 0;
}

int32_t Write(const IoRequest* request, IoResult* result) {
  result->status = kStatusNotDone;
  if (IsForOthers(request->destination)) {
    result->status = kStatusDone;
  } else if (!request->run) {
    const AddressWord destination(static_cast<uint32_t>(request->destination));
    Queue({Msg::Id::kData, request->data, request->length, destination}, *result);
  }
  return 0;
}

int32_t Seek(const void* /*request*/, StatusResult* result) {
  result->status = kStatusNotDone;
  return 0;
}

int32_t IOCTL(const IoctlRequest* request, IoctlResult* result) {
  result->status = kStatusNotDone;
  if (request->code == kIoctlConfigure) {
    Queue({Msg::Id::kConfiguration, request->data, request->length, AddressWord()}, *result);
  }
  return 0;
}
