// tolvik-bench: what the built library costs when it streams from simulated cameras.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "bench/plugin_run.h"
#include "bench/report.h"
#include "bench/yardsticks.h"
#include "support/ffmpeg.h"

namespace tolvik::bench {
namespace {

constexpr const char* kAbout =
    "Measures the plug-in against a bare reading loop and against ffmpeg, on the same streams.\n"
    "It fails when a camera does not stream or a frame arrives wrong, never for a missed target.\n";

constexpr Plan kBriefPlan{
    .key_interval = 5,  // every new client waits for a key frame
    .few = {.cameras = 2, .window = Seconds(0.5)},
    .many = {.cameras = 8, .other_descriptors = 1500, .window = Seconds(0.5)}};

// About 4 Mbit/s with a key frame a second. As from a real camera, the key frame is many times the
// size of the others, which is what decides the memory: the grain and the ratio see to that.
test::Clip MakeClip(int key_interval) {
  return test::Clip(test::EncodeClip(test::VideoCodec::kH264,
                                     {.width = 1920,
                                      .height = 1080,
                                      .frame_rate = test::kReplayFrameRate,
                                      .pictures = key_interval,
                                      .key_interval = key_interval,
                                      .encoder_params = "ipratio=4",
                                      .extra_arguments = {"-vf", "noise=alls=6", "-qp", "35"}}));
}

void Announce(const char* what, const PluginRun& run) {
  std::fprintf(stderr, "Measuring %s with %d cameras for %g s\n", what, run.cameras,
               run.window.count());
}

void Run(const Plan& plan) {
  const test::Clip clip = MakeClip(plan.key_interval);
  const test::CameraFleet fleet(clip, std::max(plan.few.cameras, plan.many.cameras));

  Results results;
  results.none = MeasurePlugin(clip, fleet, {});
  Announce("ffmpeg", plan.few);
  results.ffmpeg_cores = MeasureFfmpeg(fleet, plan.few.cameras, plan.few.window);
  Announce("the floor", plan.few);
  results.floor_cores = MeasureFloor(fleet, plan.few.cameras, plan.few.window);
  Announce("Tolvik", plan.few);
  results.few = MeasurePlugin(clip, fleet, plan.few);
  Announce("Tolvik", plan.many);
  results.many = MeasurePlugin(clip, fleet, plan.many);

  std::puts("");
  PrintReport(clip, plan, results);
  // A frame can be lost to a busy machine; these cannot happen that way.
  for (const test::FrameFaults& faults : {results.few.faults, results.many.faults}) {
    if (faults.repeated + faults.damaged > 0) throw std::runtime_error("frames arrived wrong");
  }
}

}  // namespace
}  // namespace tolvik::bench

int main(int argc, char** argv) {
  using namespace tolvik::bench;
  try {
    CLI::App app(kAbout, "tolvik-bench");
    bool brief = false;
    double seconds = 0;
    app.add_flag("--brief", brief, "A few cameras for a moment, only to see that it works");
    app.add_option("--seconds", seconds, "The length of each measurement (default: 20 and 60)")
        ->check(CLI::Range(0.1, 86400.0));
    CLI11_PARSE(app, argc, argv);

    Plan plan = brief ? kBriefPlan : Plan();
    if (seconds > 0) plan.few.window = plan.many.window = Seconds(seconds);
    Run(plan);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tolvik-bench: %s\n", error.what());
    return 1;
  }
}
