// The two families of camera as they come out of the box.
#pragma once

#include "tools/camera/cgi/parameters.h"

namespace tolvik::sim {

enum class Family {
  kZidIzo,  // a PTZ dome: named resolutions, mu-law, two inputs, two outputs, a Basic RTSP login
  kVozOza,  // a fixed camera: resolutions in pixels, A-law, one input, one output, a Digest login
};

// Both stream H.264 at their smallest size, ten frames a second, and have the analytics rules
// "Gate" (0) and "Loitering" (1) and tamper detection. Whatever a recorder has to change before it
// can use a camera is still unchanged: audio, metadata, motion detection and event notification are
// off, for example.
Parameters FactorySettings(Family family);

}  // namespace tolvik::sim
