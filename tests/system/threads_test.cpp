// The entry points that a host may call from any thread. `make test-tsan` runs this program under
// ThreadSanitizer.

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/loopback.h"
#include "support/temp_dir.h"
#include "system/loaded_plugin.h"

// With less history it has forgotten what the loop did a pass earlier, and then reports nothing.
extern "C" const char* __tsan_default_options() { return "history_size=7"; }

namespace tolvik::test {
namespace {

constexpr int kPosters = 4;
constexpr int kAllBuffers = 16000;  // far more than the plug-in's queue holds

// The payload of a release record is the address of the text, and so of this.
struct Buffer {
  char text[160] = {};
  bool taken = false;
  int releases = 0;
};

std::atomic<int> total_releases;

// Nothing here locks, which would hide a race in the plug-in. As a host would, it reuses the buffer
// at once: the plug-in must be done with it.
int32_t OnEvent(const HostEventRecord* record, HostEventResult*) {
  if (record->event_class == EventClass::kBufferRelease) {
    Buffer& buffer = *static_cast<Buffer*>(const_cast<void*>(record->payload));
    std::ranges::fill(buffer.text, '?');
    ++buffer.releases;
    total_releases.fetch_add(1, std::memory_order_relaxed);
  }
  return 0;
}

// In turn a configuration, a command and raw data for a camera.
void Post(const PluginLibrary& library, Buffer& buffer, int turn) {
  const std::string text =
      turn % 3 == 0
          ? GlobalsDocument("SecondsPerConnect='" + std::to_string(100 + turn) + "'")
          : DevicesDocument("<Device Number='1'><Trigger><Output Number='0'/></Trigger></Device>");
  const auto length = static_cast<uint32_t>(text.copy(buffer.text, sizeof buffer.text));
  if (turn % 3 == 0) {
    const IoctlRequest request{.code = kIoctlConfigure, .length = length, .data = buffer.text};
    IoctlResult result{};
    library.ioctl(&request, &result);
    buffer.taken = result.taken != 0;
  } else {
    const AddressWord destination = turn % 3 == 1 ? AddressWord() : AddressWord(kModuleId, 1, 0);
    const IoRequest request{
        .length = length, .data = buffer.text, .destination = destination.value()};
    IoResult result{};
    library.write(&request, &result);
    buffer.taken = result.taken != 0;
  }
}

// Messages are handled in order, so those of one thread are: handled, then left in the queue when
// the loop ended, then refused because it was full.
void ExpectHandledOnceAndInOrder(const std::vector<Buffer>& buffers) {
  auto rest = std::ranges::find_if_not(
      buffers, [](const Buffer& buffer) { return buffer.taken && buffer.releases == 1; });
  for (; rest != buffers.end(); ++rest) {
    ASSERT_EQ(rest->releases, 0) << "buffer " << rest - buffers.begin();
  }
}

// Close comes, from two threads, when this many buffers have been handled.
class Threads : public testing::TestWithParam<int> {};

TEST_P(Threads, WriteIoctlAndCloseAtOnceHandEachBufferBackOnce) {
  const TempWorkingDir directory;
  const Listener silent_camera;
  WriteFile(kSavedFile,
            DevicesDocument("<Device Number='1' Enabled='1' ipAddress='127.0.0.1' Port='" +
                            std::to_string(silent_camera.port()) + "'/>"));
  total_releases = 0;
  std::vector buffers(kPosters, std::vector<Buffer>(kAllBuffers / kPosters));

  const PluginLibrary library(kLibraryPath);
  const LoadRequest load_request{.callback = OnEvent};
  LoadResult loaded{};
  library.load(&load_request, &loaded);
  OpenResult opened{};
  library.open(nullptr, &opened);
  {
    std::vector<std::jthread> threads;
    for (std::vector<Buffer>& own : buffers) {
      threads.emplace_back([&] {
        for (int turn = 0; Buffer & buffer : own) Post(library, buffer, turn++);
      });
    }
    for (int closer = 0; closer < 2; ++closer) {
      threads.emplace_back([&] {
        EXPECT_TRUE(
            WaitUntil([] { return total_releases.load(std::memory_order_relaxed) >= GetParam(); }));
        StatusResult closed{};
        library.close(nullptr, &closed);
      });
    }
    const IoRequest run{.run = 1};
    IoResult result{};
    library.read(&run, &result);
  }  // no thread may be left waiting for room in the queue
  StatusResult unloaded{};
  library.unload(nullptr, &unloaded);

  for (const std::vector<Buffer>& own : buffers) ExpectHandledOnceAndInOrder(own);
}

INSTANTIATE_TEST_SUITE_P(CloseAfter, Threads, testing::Values(0, 1, 6000, kAllBuffers),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace tolvik::test
