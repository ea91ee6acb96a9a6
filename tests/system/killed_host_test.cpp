// The saved file is all that a host restarts from.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/inotify.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "support/loopback.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "system/loaded_plugin.h"
#include "util/text.h"
#include "util/xml.h"
#include "util/xml_document.h"

namespace tolvik::test {
namespace {

constexpr int kCameras = 16;
constexpr int kNotWhole = -1;

// Every camera carries the number of the configuration as its user name.
std::string Configuration(int generation, uint16_t port) {
  std::ostringstream devices;
  for (int number = 1; number <= kCameras; ++number) {
    devices << "<Device Number='" << number << "' Enabled='1' ipAddress='" << kLoopback
            << "' Port='" << port << "' username='" << generation << "'/>";
  }
  return DevicesDocument(devices.str());
}

int GenerationOf(std::string_view devices_document) {
  XmlDocument document;
  document.ParseText(devices_document);
  std::vector<int> found;
  for (const TiXmlElement& device :
       Children(*FindElement(document, {"Ostra", "Devices"}), "Device")) {
    found.push_back(IntAttribute(device, "username").value_or(kNotWhole));
  }
  return !found.empty() && found == std::vector(kCameras, found[0]) ? found[0] : kNotWhole;
}

// Reconfigures without end. Prints the generation that it starts with, then each one once saved.
void RunHost(uint16_t camera_port) {
  std::atomic<int> latest = kNotWhole;
  RunningPlugin plugin(kLibraryPath, [&](const HostEventRecord& record) {
    const std::string_view text(static_cast<const char*>(record.payload), record.payload_length);
    if (record.event_class != EventClass::kConfigurationDocument) return;
    if (Contains(text, "<Devices")) ::dprintf(STDOUT_FILENO, "%d\n", latest = GenerationOf(text));
  });
  for (int generation = latest + 1;; ++generation) {
    plugin.Configure(Configuration(generation, camera_port));
  }
}

std::vector<int> Printed(const Subprocess& host) {
  std::istringstream lines(host.Output());
  return {std::istream_iterator<int>(lines), {}};
}

// Has the kernel kill the host at its next step of this kind in the working directory. By time
// alone nearly every kill would land in a flush, and none between the two renames.
UniqueFd KillAtNext(uint32_t step, const Subprocess& host) {
  UniqueFd watcher(::inotify_init1(IN_CLOEXEC));
  EXPECT_EQ(::fcntl(watcher.get(), F_SETOWN, host.pid()), 0);
  EXPECT_EQ(::fcntl(watcher.get(), F_SETFL, O_ASYNC), 0);
  EXPECT_EQ(::fcntl(watcher.get(), F_SETSIG, SIGKILL), 0);
  EXPECT_GE(::inotify_add_watch(watcher.get(), ".", step), 0);
  return watcher;
}

TEST(KilledHost, AlwaysRestartsWithAWholeConfiguration) {
  constexpr uint32_t kSteps[] = {IN_CREATE, IN_MODIFY, IN_CLOSE_WRITE, IN_MOVE, IN_DELETE};
  const TempWorkingDir directory;
  const Listener silent_camera;  // with no socket to watch, the loop would sleep for a second
  WriteFile(kSavedFile, Configuration(0, silent_camera.port()));

  std::mt19937 random(std::random_device{}());
  int last_saved = 0;
  int kills_without_file = 0;
  for (int round = 0; round < 30; ++round) {
    Subprocess host([&] { RunHost(silent_camera.port()); });
    ASSERT_TRUE(WaitUntil([&] { return Printed(host).size() >= 2; })) << host.Errors();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 10'000));

    UniqueFd killer;
    if (round % 2 == 0) {
      host.Signal(SIGKILL);
    } else {
      killer = KillAtNext(kSteps[round / 2 % std::size(kSteps)], host);
    }
    ASSERT_EQ(host.Wait(), 128 + SIGKILL) << host.Errors();
    kills_without_file += !std::filesystem::exists(kSavedFile);

    // The save that was cut off may or may not count.
    const std::vector<int> generations = Printed(host);
    ASSERT_THAT(generations.front(), testing::AnyOf(last_saved, last_saved + 1)) << round;
    last_saved = generations.back();
  }
  EXPECT_GT(kills_without_file, 0) << "the backup was never needed";
}

}  // namespace
}  // namespace tolvik::test
