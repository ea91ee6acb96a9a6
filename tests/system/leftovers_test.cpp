// A host runs for months: whatever comes and goes in it must leave nothing behind.

#include <gmock/gmock.h>
#include <malloc.h>

#include <filesystem>
#include <thread>

#include "support/loopback.h"
#include "support/replay/camera_fleet.h"
#include "support/temp_dir.h"
#include "system/audited_plugin.h"
#include "util/text.h"

// There only under a sanitizer.
extern "C" [[gnu::weak]] size_t __sanitizer_get_current_allocated_bytes();

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;

bool IsSanitized() { return __sanitizer_get_current_allocated_bytes != nullptr; }

size_t HeapBytes() {
  if (IsSanitized()) return __sanitizer_get_current_allocated_bytes();
  const struct mallinfo2 heap = ::mallinfo2();
  return heap.uordblks + heap.hblkhd;
}

// The leak checker would miss what is still reachable, or is freed only by Unload.
struct Holdings {
  size_t descriptors = CountOpenDescriptors();
  ptrdiff_t threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
  size_t heap_bytes = HeapBytes();
};

void ExpectNoMoreThan(const Holdings& allowed) {
  // glibc counts the freed blocks that it caches for each thread as in use.
  const size_t slack = IsSanitized() ? 256 : 256 * 1024;
  Holdings now;
  WaitUntil([&] {
    now = {};
    return now.descriptors <= allowed.descriptors && now.threads <= allowed.threads &&
           now.heap_bytes <= allowed.heap_bytes + slack;
  });
  EXPECT_LE(now.descriptors, allowed.descriptors);
  EXPECT_LE(now.threads, allowed.threads);
  EXPECT_LE(now.heap_bytes, allowed.heap_bytes + slack);
}

std::string Change(int number, const std::string& attributes, const std::string& children = "") {
  return "<Device Number='" + std::to_string(number) + "' " + attributes + ">" + children +
         "</Device>";
}

// Camera 1 streams throughout; the others come and go.
class Churn : public testing::Test {
 protected:
  static constexpr int kCameras = 7;

  void Remove(int number) { plugin_->Configure(DevicesDocument(Change(number, "ipAddress=''"))); }

  void AddChangeAndRemoveWhileStreaming() {
    plugin_->Configure(DevicesDocument(fleet_.Elements(2, kCameras)));
    ASSERT_TRUE(plugin_->AwaitFrames(2, kCameras, 3));
    plugin_->Configure(DevicesDocument(
        Change(2, "username='root'") +  // starts the discovery again
        Change(3, "Enabled='0'") +
        Change(4, "", "<Video><Input Number='0' Name='Yard' Contrast='9'><OSD/></Input></Video>") +
        Change(5, "", "<Codec><Encoder><Channel Number='0' Framerate='5'/></Encoder></Codec>") +
        Change(6, "", "<PTZ><Presets><Preset Number='1' Name='Gate'/></Presets></PTZ>")));
    ASSERT_TRUE(plugin_->AwaitFrames(1, 1, 3));
    plugin_->Configure(DevicesDocument(Change(3, "Enabled='1'")));
    ASSERT_TRUE(plugin_->AwaitFrames(2, kCameras, 5));
    for (int number = 2; number <= kCameras; ++number) Remove(number);
  }

  // Each camera is taken out at another point of its discovery or of its stream's set-up.
  void AddAndRemoveEarly(std::chrono::milliseconds first_after) {
    plugin_->Configure(DevicesDocument(fleet_.Elements(2, kCameras)));
    std::this_thread::sleep_for(first_after);
    for (int number = 2; number <= kCameras; ++number) {
      std::this_thread::sleep_for(50ms);
      Remove(number);
    }
  }

  // A frame that arrives after another, which arrived after now, comes from a later pass.
  void AwaitDocumentsApplied() {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plugin_->AwaitFrames(1, 1, 1));
  }

  const TempWorkingDir directory_;
  const Clip clip_ = MakeSmallClip();
  const CameraFleet fleet_{clip_, kCameras};
  std::optional<AuditedPlugin> plugin_;
};

TEST_F(Churn, CamerasLeaveNothingBehind) {
  WriteFile(kSavedFile, DevicesDocument(fleet_.Elements(1, 1)));
  plugin_.emplace(clip_);
  ASSERT_TRUE(WaitUntil([&] { return plugin_->AllSteady(1); }));
  const FrameFaults faults_before = plugin_->Tally(1).faults;

  AddChangeAndRemoveWhileStreaming();  // the tables that all cameras share grow to their size
  AwaitDocumentsApplied();
  const Holdings before;

  for (const auto first_after : {0ms, 300ms, 600ms}) {
    AddAndRemoveEarly(first_after);
    AddChangeAndRemoveWhileStreaming();
  }
  AwaitDocumentsApplied();
  ExpectNoMoreThan(before);
  EXPECT_EQ(plugin_->Tally(1).faults, faults_before);
}

bool IsLibraryInProcess() {
  return Contains(ReadFile("/proc/self/maps"), std::filesystem::canonical(kLibraryPath).native());
}

// AddressSanitizer adds an exit handler of its own for each static destructor, and dlclose leaves
// those in the C library's list. A leak of the library's statics is for the leak checker to find.
size_t SanitizerOverhead(int rounds) {
  if (!IsSanitized()) return 0;
  constexpr size_t kListBlockSize = 1040;
  const size_t before = HeapBytes();
  for (int i = 0; i < rounds; ++i) const PluginLibrary opened_and_closed(kLibraryPath);
  return HeapBytes() + kListBlockSize - before;
}

TEST(Reloading, TheLibraryLeavesTheProcessAndNothingBehind) {
  const TempWorkingDir directory;
  const Clip clip = MakeSmallClip();
  const CameraFleet fleet(clip, 2);
  WriteFile(kSavedFile, DevicesDocument(fleet.Elements(1, 2)));

  const auto round = [&](bool until_streaming) {
    {
      const AuditedPlugin plugin(clip);
      ASSERT_TRUE(IsLibraryInProcess());
      if (until_streaming) {
        ASSERT_TRUE(plugin.AwaitFrames(1, 2, 3));
      }
    }
    ASSERT_FALSE(IsLibraryInProcess());
  };

  constexpr int kRounds = 12;
  Holdings allowed;
  round(true);  // the C library and the loader keep some of what they set up on first use
  const size_t overhead = SanitizerOverhead(kRounds);
  allowed.heap_bytes = HeapBytes() + overhead;
  for (int i = 1; i <= kRounds; ++i) round(i % 4 == 0);
  ExpectNoMoreThan(allowed);
}

}  // namespace
}  // namespace tolvik::test
