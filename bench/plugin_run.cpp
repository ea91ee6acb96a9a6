/*
 * Runs the plug-in in a child process, which sends its figures back as raw bytes on standard
 * output. MeasurePlugin first writes the list of devices into a temporary working directory.
 * RunHost then opens the plug-in, waits until all streams are steady, measures over the window and
 * compares the frame tallies from before and after it.
 */
#include "bench/plugin_run.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/loopback.h"
#include "support/temp_dir.h"
#include "system/audited_plugin.h"

namespace tolvik::bench {
namespace {

using namespace std::chrono_literals;
using Tallies = std::vector<test::FrameTally>;

constexpr auto kStartUpLimit = 90s;
// A frame that is still missing this long after the window counts as lost.
constexpr auto kLatenessLimit = 1s;

Tallies ReadTallies(const test::FrameAudit& audit, int cameras) {
  Tallies tallies;
  for (int device = 1; device <= cameras; ++device) tallies.push_back(audit.Tally(device));
  return tallies;
}

// A stream that stops shows no gap, so what arrived is also held against what was due.
test::FrameFaults FaultsBetween(const Tallies& before, const Tallies& after, uint64_t due) {
  test::FrameFaults total;
  for (size_t i = 0; i < before.size(); ++i) {
    // With 500 due and 497 arrived, 3 are missing. The min keeps 501 arrivals from wrapping the
    // unsigned difference.
    const uint64_t missing = due - std::min(due, after[i].sound - before[i].sound);
    // The larger of the two and not their sum, since one lost frame can show both as a gap and as
    // a shortfall.
    total.lost += std::max(missing, after[i].faults.lost - before[i].faults.lost);
    // Repeated and damaged frames are taken whole from the later tally, not as a difference, so
    // those from before the window count too.
    total.repeated += after[i].faults.repeated;
    total.damaged += after[i].faults.damaged;
  }
  return total;
}

PluginFigures RunHost(const test::Clip& clip, const PluginRun& run) {
  // The name keeps these descriptors open until the function returns; a discarded result would
  // close them before the plug-in opens.
  const std::vector<UniqueFd> others = test::OccupyDescriptorsBelow(run.other_descriptors);
  const MonotonicTime opened = MonotonicNow();
  const test::AuditedPlugin plugin(clip);
  if (!test::WaitUntil([&] { return plugin.AllSteady(run.cameras); }, kStartUpLimit)) {
    throw std::runtime_error("not all of " + std::to_string(run.cameras) + " cameras stream");
  }

  PluginFigures figures;
  const Tallies before = ReadTallies(plugin, run.cameras);
  for (const test::FrameTally& tally : before) {
    figures.start_up = std::max<Seconds>(figures.start_up, tally.unbroken_since - opened);
  }

  const CpuMeter meter({::getpid()});
  std::this_thread::sleep_for(run.window);
  // Read before the memory and before the wait for late frames, so that neither adds to the CPU
  // time.
  figures.cores = meter.Cores();
  figures.private_bytes = PrivateBytes();

  const auto due = static_cast<uint64_t>(run.window / test::kReplayFrameTime);
  figures.frames = due * run.cameras;
  // Each try replaces figures.faults, so when the limit passes the last count stands and is
  // reported as lost.
  const auto all_arrived = [&] {
    figures.faults = FaultsBetween(before, ReadTallies(plugin, run.cameras), due);
    return figures.faults.lost == 0;
  };
  test::WaitUntil(all_arrived, kLatenessLimit);
  return figures;
}

}  // namespace

PluginFigures MeasurePlugin(const test::Clip& clip, const test::CameraFleet& fleet,
                            const PluginRun& run) {
  const test::TempWorkingDir directory;
  test::WriteFile(test::kSavedFile, test::DevicesDocument(fleet.Elements(1, run.cameras)));

  PluginFigures figures;
  // The child fills its own copy of figures, which the parent cannot see; hence the bytes on
  // stdout.
  test::Subprocess host([&] {
    figures = RunHost(clip, run);
    std::fwrite(&figures, sizeof figures, 1, stdout);
  });
  if (host.Wait() != 0) throw std::runtime_error("the host failed:\n" + host.Errors());
  std::memcpy(&figures, host.Output().data(), sizeof figures);
  return figures;
}

}  // namespace tolvik::bench
