// Drives the library as a host that was compiled without our header: records are bytes at offsets.

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <cstring>
#include <future>

#include "support/loopback.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "system/loaded_plugin.h"

namespace tolvik::test {
namespace {

using testing::ElementsAre;

constexpr uint32_t kUntouched = 0xEEEEEEEE;

struct Bytes {
  Bytes() { bytes.fill(0xEE); }

  template <typename Value>
  Bytes& Put(size_t offset, Value value) {
    std::memcpy(&bytes[offset], &value, sizeof value);
    return *this;
  }
  template <typename Value>
  Value Get(size_t offset) const {
    Value value;
    std::memcpy(&value, &bytes[offset], sizeof value);
    return value;
  }
  bool operator==(const Bytes&) const = default;

  alignas(8) std::array<uint8_t, 224> bytes;
};

// A result in which only the status, and perhaps the taken word after it, was written.
Bytes Result(size_t offset, int32_t status, uint32_t taken = kUntouched) {
  return Bytes().Put(offset, status).Put(offset + 4, taken);
}

std::mutex events_mutex;
std::vector<std::string> events;

std::string Released(const void* buffer) {
  return "release " + std::to_string(reinterpret_cast<uintptr_t>(buffer));
}

int32_t OnEvent(const Bytes* record, const uint32_t* result) {
  EXPECT_THAT(std::vector(result, result + 3), ElementsAre(12, 1, 0));
  const auto length = record->Get<uint32_t>(0x08);
  const auto* payload = record->Get<const char*>(0x10);
  const auto event_class = record->Get<uint64_t>(0x28);

  Bytes expected;
  expected.bytes.fill(0);
  expected.Put(0x00, 224).Put(0x04, 1).Put(0x08, length).Put(0x10, payload);
  expected.Put(0x18, 0x360000).Put(0x28, event_class);
  std::string event;
  if (event_class == 64) {
    const auto level = record->Get<uint64_t>(0x40);
    expected.Put(0x08, uint32_t(std::strlen(payload) + 1)).Put(0x30, 0x1000002).Put(0x40, level);
    event = std::to_string(level) + ": " + payload;
  } else if (event_class == 256) {
    expected.Put(0x08, uint32_t(std::strlen(payload))).Put(0x30, 0x1000010);
    event = payload;
  } else {
    expected.Put(0x08, 0).Put(0x28, 512);
    event = Released(payload);
  }
  EXPECT_EQ(record->bytes, expected.bytes) << event;

  const std::lock_guard lock(events_mutex);
  events.push_back(event);
  return 0;
}

std::vector<std::string> TakeEvents(size_t at_least = 0) {
  WaitUntil([&] {
    const std::lock_guard lock(events_mutex);
    return events.size() >= at_least;
  });
  const std::lock_guard lock(events_mutex);
  return std::exchange(events, {});
}

class EntryPoints : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TOLVIK_DEFAULT_PASSWORD", "secret", 1);
    library_ = dlopen(kLibraryPath, RTLD_NOW);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    Call("Unload");
    dlclose(library_);
    unsetenv("TOLVIK_DEFAULT_PASSWORD");
    TakeEvents();
  }

  Bytes Call(const char* name, const Bytes& request = {}) {
    Bytes result;
    const auto function = reinterpret_cast<int (*)(const void*, void*)>(dlsym(library_, name));
    EXPECT_EQ(function(&request, &result), 0);
    return result;
  }
  Bytes Load() { return Call("Load", Bytes().Put(0x10, &OnEvent)); }
  Bytes Read(uint8_t run = 1) { return Call("Read", Bytes().Put(0x0C, run)); }
  Bytes Write(const void* data, uint32_t length, uint64_t destination = 0, uint8_t run = 0) {
    return Call("Write",
                Bytes().Put(0x0C, run).Put(0x10, length).Put(0x18, data).Put(0x20, destination));
  }
  Bytes Ioctl(const void* data, uint32_t length, uint32_t code = 2) {
    return Call("IOCTL", Bytes().Put(0x08, code).Put(0x18, length).Put(0x20, data));
  }

  TempWorkingDir directory_;
  void* library_ = nullptr;
};

TEST_F(EntryPoints, AreAllThatTheLibraryExports) {
  const CommandResult symbols = RunCommand({"nm", "-D", "--defined-only", "-j", kLibraryPath});
  EXPECT_EQ(symbols.output, "Close\nIOCTL\nLoad\nOpen\nRead\nSeek\nUnload\nWrite\n");
}

TEST_F(EntryPoints, FromLoadToUnload) {
  Bytes loaded = Result(0x68, 0);
  const uint64_t words[] = {0x360000, 0x01000068, 0x03000080, 0x3000010, 0x02000010,
                            0,        0,          0x1000010,  0,         0};
  for (size_t i = 0; i < std::size(words); ++i) loaded.Put(0x08 + 8 * i, words[i]);
  loaded.Put(0x60, std::array<uint8_t, 6>{0, 0, 1, 1, 0, 0});
  EXPECT_EQ(Load().bytes, loaded.bytes);

  EXPECT_EQ(Call("Open"), Result(0x0C, 0));
  const std::string login = R"(DefaultUsername="root" DefaultPassword="secret")";
  EXPECT_THAT(
      TakeEvents(),
      ElementsAre(R"(<?xml ?><Ostra Delta="0"><Modules>)"
                  R"(<Module Name="Tolvik" ID="3538944" Version="20.09.8.0" /></Modules></Ostra>)",
                  R"(<?xml ?><Ostra Delta="0"><Devices ID="3538944" Description="UDP" )"
                  R"(MaxDevices="255" )" +
                      login + R"( DefaultPort="80">)" + R"(<OEM Description="DAZE" )" + login +
                      " />" + R"(<OEM Description="Rerozizo" )" + login + " />" +
                      R"(<OEM Description="ZoraZEd" )" + login + " />" +
                      R"(</Devices><Analytics ID="3538944" /></Ostra>)"));
  EXPECT_THAT(ReadFile("Tolvik.xml"), testing::HasSubstr("\n    <Devices ID="));

  // Buffers of their exact size, without a closing zero.
  const std::vector<char> cut = {'<', 'a', '>', '<', 'b'};
  std::vector<char> deep;
  for (int i = 0; i < 200'000; ++i) deep.insert(deep.end(), {'<', 'a', '>'});
  EXPECT_EQ(Ioctl(cut.data(), cut.size()), Result(0x0C, 0, 1));
  EXPECT_EQ(Write(deep.data(), deep.size()), Result(0x18, 0, 1));
  EXPECT_EQ(Write("raw", 3, 0x360300), Result(0x18, 0, 1));

  auto loop = std::async(std::launch::async, [this] { return Read(); });
  EXPECT_THAT(
      TakeEvents(5),
      ElementsAre(Released(cut.data()), "75: config xml document error Failed to read Element name",
                  Released(deep.data()),
                  "75: write xml document error Elements nested too deeply (exceeds the "
                  "configured maximum parse depth).",
                  testing::StartsWith("release ")));
  EXPECT_EQ(Call("Close"), Result(0x08, 0));
  EXPECT_EQ(loop.get(), Result(0x18, 0));
  EXPECT_EQ(Call("Unload"), Result(0x08, 0));
  EXPECT_THAT(TakeEvents(), ElementsAre("50: Plug-in Read thread exiting."));
}

TEST_F(EntryPoints, RefuseWhatTheyCannotDo) {
  for (const char* name : {"Unload", "Close", "Seek"}) EXPECT_EQ(Call(name), Result(0x08, -1));
  EXPECT_EQ(Call("Open"), Result(0x0C, -1));
  EXPECT_EQ(Read(), Result(0x18, -1));
  EXPECT_EQ(Write("x", 1), Result(0x18, -1));
  EXPECT_EQ(Ioctl("x", 1), Result(0x0C, -1));

  Load();
  EXPECT_EQ(Call("Seek"), Result(0x08, -1));
  for (const Bytes& result : {Read(0), Write(nullptr, 1), Write("x", 0), Write("x", 1, 0, 1)}) {
    EXPECT_EQ(result, Result(0x18, -1));
  }
  for (const Bytes& result : {Ioctl("x", 1, 1), Ioctl(nullptr, 1), Ioctl("x", 0)}) {
    EXPECT_EQ(result, Result(0x0C, -1));
  }
  // The plug-in's own address, and another module's device: done, but not taken.
  EXPECT_EQ(Write("x", 1, 0x360000), Result(0x18, 0));
  EXPECT_EQ(Write("x", 1, 0x370300), Result(0x18, 0));
  EXPECT_EQ(Write("x", 1, 0x1'0036'0000), Result(0x18, 0, 1));

  Call("Close");
  EXPECT_EQ(Read(), Result(0x18, 0));
  EXPECT_THAT(TakeEvents(), ElementsAre("50: Plug-in Read thread exiting."));
}

TEST_F(EntryPoints, WarnOfAStallOnlyOnce) {
  Load();
  for (int i = 0; i < 1000; ++i) Write("x", 1);
  EXPECT_THAT(TakeEvents(), testing::IsEmpty());
  Ioctl("x", 1);
  Write("x", 1);
  EXPECT_THAT(TakeEvents(), ElementsAre("100: The plug-in appears to have stalled."));

  Call("Unload");
  Load();
  for (int i = 0; i < 1001; ++i) Write("x", 1);
  EXPECT_THAT(TakeEvents(), testing::IsEmpty());
}

}  // namespace
}  // namespace tolvik::test
