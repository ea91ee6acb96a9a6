// Points the camera at the host's time server or, without one, at the host itself.

#include "camera/device.h"
#include "host/host_link.h"
#include "host/plugin_instance.h"
#include "host/sockets.h"

namespace tolvik {
namespace {

// A name that we cannot resolve may still be one that the camera can, so it is no failure to log.
std::string ResolveIfPossible(const std::string& server) {
  const std::optional<sockaddr_in> address = TryResolve(server, 0, SocketType::kTcp);
  return address ? FormatAddress(*address) : server;
}

}  // namespace

void CDevice::SyncTime() {
  if (query_.discovery) return;
  const std::string& setting = PluginIdentity().ntp_address();
  const std::string server =
      setting.empty() ? session_.local_address() : ResolveIfPossible(setting);
  if (server.empty() || server == time_server_) return;

  time_server_ = server;
  QueueRequest(UpdateRequest("System.DateTime.NTP", "s0=" + PercentEncode(server)));
  QueueRequest(UpdateRequest("System.DateTime", "syncnow=ntp"));
}

}  // namespace tolvik
