/*
 * Prints the clip, then one block of rows for the run with few cameras and one for the run with
 * many. A target only adds a word to its row: a missed one changes nothing in the control flow.
 * The run without cameras has no block of its own and serves as the baseline for memory.
 */
#include "bench/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace tolvik::bench {
namespace {

constexpr double kKibibyte = 1024;
constexpr double kMebibyte = 1024 * kKibibyte;

void PrintRow(const char* name, double value, int decimals, const char* unit) {
  std::printf("  %-30s %8.*f %s\n", name, decimals, value, unit);
}

// The value is compared before it is rounded, so 2.504 against 2.5 prints as 2.50 and MISSED. A
// value equal to the target is met.
void PrintRow(const char* name, double value, int decimals, const char* unit, double target) {
  std::printf("  %-30s %8.*f %-16s at most %-4g %s\n", name, decimals, value, unit, target,
              value <= target ? "met" : "MISSED");
}

void PrintClip(const test::Clip& clip) {
  size_t total = 0;
  size_t largest = 0;
  for (const test::Clip::Picture& picture : clip.pictures()) {
    total += picture.annex_b.size();
    largest = std::max(largest, picture.annex_b.size());
  }
  const Seconds length = clip.pictures().size() * test::kReplayFrameTime;
  // 500000 bytes in a clip of one second are 8e-6 * 500000 = 4.0 Mbit/s. The largest picture is
  // taken to be the key frame.
  std::printf(
      "H.264 over TCP, 1920x1080, %d frames a second, %.1f Mbit/s, key frames of %.0f KiB\n",
      test::kReplayFrameRate, 8e-6 * total / length.count(), largest / kKibibyte);
}

void PrintHeading(const PluginRun& run, const PluginFigures& figures) {
  std::printf("\n%d cameras", run.cameras);
  if (run.other_descriptors > 0) std::printf(" and %d other descriptors", run.other_descriptors);
  std::printf(" for %g s (%" PRIu64 " frames)\n", run.window.count(), figures.frames);
}

void PrintFaults(const test::FrameFaults& faults) {
  // With a target of 0, a single bad frame is a miss.
  PrintRow("lost, repeated or damaged", faults.lost + faults.repeated + faults.damaged, 0, "frames",
           0);
}

}  // namespace

void PrintReport(const test::Clip& clip, const Plan& plan, const Results& results) {
  // These names bind by position, so they must follow the order of the fields in Results. Swapping
  // the two doubles there would still compile and would exchange floor and ffmpeg.
  const auto& [floor, ffmpeg, none, few, many] = results;
  const auto memory = [&](const PluginRun& run, const PluginFigures& figures) {
    // 72 MiB with 32 cameras and 40 MiB with none give (72 - 40) / 32 = 1 MiB a camera.
    return (figures.private_bytes - results.none.private_bytes) / kMebibyte / run.cameras;
  };
  PrintClip(clip);

  PrintHeading(plan.few, few);
  PrintRow("CPU of the floor", 100 * floor, 2, "% of one core");
  PrintRow("CPU of Tolvik", 100 * few.cores, 2, "% of one core");
  PrintRow("CPU of ffmpeg -c copy", 100 * ffmpeg, 2, "% of one core");
  PrintRow("ffmpeg against the floor", ffmpeg / floor, 2, "times");
  PrintRow("Tolvik against the floor", few.cores / floor, 2, "times", 2.5);
  PrintRow("private memory", memory(plan.few, few), 2, "MiB a camera", 1);
  PrintFaults(few.faults);

  PrintHeading(plan.many, many);
  PrintRow("CPU of Tolvik", 100 * many.cores, 2, "% of one core");
  PrintRow("private memory", memory(plan.many, many), 2, "MiB a camera");
  const std::string growth = "CPU a camera against " + std::to_string(plan.few.cameras);
  // 0.64 cores for 32 cameras are 0.02 each and 7.65 for 255 are 0.03 each, which gives 1.5 and is
  // just met.
  PrintRow(growth.c_str(), (many.cores / plan.many.cameras) / (few.cores / plan.few.cameras), 2,
           "times", 1.5);
  PrintRow("from Open until all stream", many.start_up.count(), 2, "s", 15);
  PrintFaults(many.faults);
}

}  // namespace tolvik::bench
