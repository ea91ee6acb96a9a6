// Simulated cameras that stream a replayed clip, in a process of their own, so that their time,
// memory, descriptors and threads are not mistaken for the plug-in's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/replay/clip.h"
#include "support/subprocess.h"
#include "tools/camera/camera.h"

namespace tolvik::test {

// For a camera that names stream `number` of the replay server on that port as its own.
sim::CameraOptions ReplayCameraOptions(int number, uint16_t rtsp_port);

// What a host sends to add or restart the camera on that port.
std::string CameraElement(int number, uint16_t http_port, const sim::Login& login = sim::Login());

// Cameras are numbered from 1. Make the fleet before this process starts a thread.
class CameraFleet {
 public:
  CameraFleet(const Clip& clip, int count);

  uint16_t rtsp_port() const { return ports_[0]; }
  std::string StreamUrl(int number) const;
  // The `Device` elements of these cameras, both included.
  std::string Elements(int first, int last) const;

 private:
  Subprocess process_;
  std::vector<uint16_t> ports_;  // the replay server's, then each camera's CGI port
};

}  // namespace tolvik::test
