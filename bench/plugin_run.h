// One life of the plug-in, from Open to Unload, in a new host process.
#pragma once

#include <cstdint>

#include "bench/accounting.h"
#include "support/replay/camera_fleet.h"
#include "support/replay/frame_audit.h"

namespace tolvik::bench {

struct PluginRun {
  int cameras = 0;
  int other_descriptors = 0;  // that the host has open beforehand
  Seconds window{0};          // begins when every stream is steady
};

// They are the whole process's, so they include the host's comparing each frame with the clip.
struct PluginFigures {
  Seconds start_up{0};  // from Open until the last camera streams for good
  double cores = 0;
  int64_t private_bytes = 0;  // at the end of the window
  uint64_t frames = 0;        // that the cameras made in the window
  test::FrameFaults faults;
};

// The cameras are in the plug-in's saved file. Throws when one of them never streams.
PluginFigures MeasurePlugin(const test::Clip& clip, const test::CameraFleet& fleet,
                            const PluginRun& run);

}  // namespace tolvik::bench
