// A plug-in's identity: what it tells the host of itself, its device factory, its hooks into the
// loop, and the two settings that the host gives for all cameras.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/device.h"
#include "util/fd_set.h"

namespace tolvik {

// The version text of the Modules document.
const char* GetPluginVersion();

class ipPluginInstance {
 public:
  virtual ~ipPluginInstance() = default;

  virtual uint32_t GetModuleId() const = 0;
  virtual std::string GetName() const = 0;
  virtual std::string GetDescription() const = 0;
  virtual std::string GetConfigFileName() const = 0;
  virtual uint32_t GetVersion() const = 0;
  virtual uint32_t GetSecondaryVersion() const = 0;
  // 0 switches the PTZ elements of command documents off.
  virtual uint32_t GetPtzInterfaceVersion() const = 0;

  // May give none.
  virtual std::unique_ptr<ipDevice> CreateDevice(uint32_t number) = 0;

  virtual uint16_t GetDefaultPort() const = 0;
  virtual std::string GetDefaultUsername() const = 0;
  virtual std::string GetDefaultPassword() const = 0;

  // 1 to 3; less for no preference.
  virtual int GetPreferredHttpConfigOption() const { return -1; }
  virtual bool SupportsAnalytics() const { return false; }
  virtual bool SupportsMetadata() const { return false; }
  virtual bool SupportsSecondsPerConnect() const { return false; }

  virtual uint32_t GetOemCount() const { return 0; }
  virtual std::string GetOemDescription(uint32_t /*index*/) const { return ""; }
  virtual std::string GetOemDefaultUsername(uint32_t /*index*/) const { return ""; }
  virtual std::string GetOemDefaultPassword(uint32_t /*index*/) const { return ""; }

  virtual int PrepareFdSets(FdSets& /*sets*/) { return -1; }
  // The loop's one wait, with select's result and errno.
  virtual int Select(int count, FdSets& sets);
  virtual bool ProcessFdSets(const FdSets& /*ready*/) { return false; }

  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void OnShutdown() {}
  virtual void OnDeviceRemoved(uint32_t /*number*/) {}

  const std::string& ntp_address() const { return ntp_address_; }
  void SetNtpAddress(std::string address) { ntp_address_ = std::move(address); }

  // The reconnect interval of camera connections.
  int SecondsPerConnect() const { return seconds_per_connect_; }
  void SetSecondsPerConnect(int seconds) { seconds_per_connect_ = seconds; }

 private:
  std::string ntp_address_;
  int seconds_per_connect_ = 300;
};

}  // namespace tolvik
