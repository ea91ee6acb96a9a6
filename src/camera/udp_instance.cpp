#include "camera/udp_instance.h"

#include <cstdlib>

#include "camera/device.h"
#include "camera/oem_brands.h"
#include "tolvik/plugin.h"

namespace tolvik {

UdpInstance& UdpInstance::GetInstance() {
  static UdpInstance instance;
  return instance;
}

UdpInstance::UdpInstance() {
  const char* setting = std::getenv("TOLVIK_DEFAULT_PASSWORD");
  default_password_ = setting ? setting : "mirk";
}

uint32_t UdpInstance::GetModuleId() const { return kModuleId; }

std::unique_ptr<ipDevice> UdpInstance::CreateDevice(uint32_t number) {
  return std::make_unique<CDevice>(number);
}

uint32_t UdpInstance::GetOemCount() const { return kOemBrands.size(); }

std::string UdpInstance::GetOemDescription(uint32_t index) const {
  return std::string(index < kOemBrands.size() ? kOemBrands[index] : "");
}

}  // namespace tolvik
