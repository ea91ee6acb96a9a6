// The benchmark's table: each figure beside its target.
#pragma once

#include "bench/plugin_run.h"
#include "support/replay/clip.h"

namespace tolvik::bench {

struct Plan {
  int key_interval = test::kReplayFrameRate;  // frames; also the length of the clip
  PluginRun few{.cameras = 32, .window = Seconds(20)};
  PluginRun many{.cameras = 255, .other_descriptors = 1500, .window = Seconds(60)};
};

struct Results {
  double floor_cores = 0;  // these two with as many cameras as `few`
  double ffmpeg_cores = 0;
  PluginFigures none;
  PluginFigures few;
  PluginFigures many;
};

void PrintReport(const test::Clip& clip, const Plan& plan, const Results& results);

}  // namespace tolvik::bench
