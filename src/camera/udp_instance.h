// This plug-in's identity.
#pragma once

#include "host/plugin_instance.h"

namespace tolvik {

class UdpInstance final : public ipPluginInstance {
 public:
  // It outlives Unload, and with it the host's two settings.
  static UdpInstance& GetInstance();

  uint32_t GetModuleId() const override;
  std::string GetName() const override { return "Tolvik"; }
  std::string GetDescription() const override { return "UDP"; }
  std::string GetConfigFileName() const override { return "Tolvik.xml"; }
  uint32_t GetVersion() const override { return 0x01000068; }
  uint32_t GetSecondaryVersion() const override { return 0x03000080; }
  uint32_t GetPtzInterfaceVersion() const override { return 0x02000010; }

  std::unique_ptr<ipDevice> CreateDevice(uint32_t number) override;

  uint16_t GetDefaultPort() const override { return 80; }
  std::string GetDefaultUsername() const override { return "root"; }
  std::string GetDefaultPassword() const override { return default_password_; }

  bool SupportsAnalytics() const override { return true; }

  uint32_t GetOemCount() const override;
  std::string GetOemDescription(uint32_t index) const override;
  std::string GetOemDefaultUsername(uint32_t) const override { return GetDefaultUsername(); }
  std::string GetOemDefaultPassword(uint32_t) const override { return GetDefaultPassword(); }

 private:
  UdpInstance();

  std::string default_password_;
};

}  // namespace tolvik
