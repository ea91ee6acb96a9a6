/*
 * Drives ipManager with host messages, a saved file or its own loop, and compares what it tells a
 * recording host, which files it leaves and what it asks of its devices. FakeIdentity creates
 * FakeDevice objects that append their calls, in order, to one shared list, which Send empties
 * before a message and returns after it. Time comes from a stepped clock that starts frozen, so
 * that durations and the time stamps in file names can be compared exactly. Each test works in a
 * temporary directory, whose files are the state that one manager leaves to the next.
 */
#include "plugin/manager.h"

#include <gmock/gmock.h>

#include <future>
#include <map>

#include "http/delayed_executor.h"
#include "http/request_executor.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "support/temp_dir.h"
#include "util/xml.h"

// The linker routes renameat2 through here, so that a test can make it fail as a read-only folder
// or a locked file would, also for root.
namespace {
// The errno that renameat2 is to fail with. At 0 the calls go through to the real one.
int rename_error = 0;
}  // namespace

extern "C" {
// With the linker's wrap option a call to renameat2 lands in the __wrap_ function, and the __real_
// name leads to the original. Both need C linkage, as the linker matches the plain names.
int __real_renameat2(int, const char*, int, const char*, unsigned);
int __wrap_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned flags) {
  if (rename_error == 0) return __real_renameat2(from_directory, from, to_directory, to, flags);
  // Fails as the system call does, with -1 and the reason in errno, and leaves the files
  // untouched.
  errno = rename_error;
  return -1;
}
}

namespace tolvik::test {
namespace {

// While it lives, every renameat2 fails with that error.
struct FailingRenames {
  explicit FailingRenames(int error) { rename_error = error; }
  // Goes back to 0 and not to an earlier error, so two of these must not be nested. Copying is
  // ruled out because the end of a copy would end the failures early.
  ~FailingRenames() { rename_error = 0; }
  FailingRenames(const FailingRenames&) = delete;
  FailingRenames& operator=(const FailingRenames&) = delete;
};

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Calls = std::vector<std::string>;

// An identity whose devices list what is asked of them, and whose select only steps the clock.
struct FakeIdentity : TestIdentity {
  // Defined after FakeDevice, which it has to construct.
  std::unique_ptr<ipDevice> CreateDevice(uint32_t number) override;
  void OnDeviceRemoved(uint32_t number) override {
    calls.push_back(std::to_string(number) + " removed");
  }
  uint32_t GetPtzInterfaceVersion() const override { return ptz_version; }
  // The preferred option comes first in the reported list: 2 gives HttpConfigOptions="2,1,3".
  int GetPreferredHttpConfigOption() const override { return extras ? 2 : -1; }
  bool SupportsAnalytics() const override { return extras; }
  bool SupportsMetadata() const override { return extras; }
  bool SupportsSecondsPerConnect() const override { return extras; }
  int Select(int, FdSets&) override {
    // The wait always lasts the full second, with an error too, so a pass that selects takes
    // 1000ms on the test's clock.
    SleepFor(1s);
    errno = select_error;
    return select_error ? -1 : 0;
  }

  Calls calls;
  // Runs at the tick of every device, so it runs once a pass only while there is a single device,
  // and not at all without one.
  std::function<void()> on_pass = [] {};
  uint32_t ptz_version = 1;
  bool extras = false;
  // What each device returns from PrepareFdSets. At -1 there is nothing to select on, and the pass
  // sleeps instead.
  int descriptor = -1;
  int select_error = 0;
  // What ProcessFdSets returns. If it is true, the manager sends the host a new Devices document.
  bool devices_change = false;
};

class FakeDevice : public ipDevice {
 public:
  FakeDevice(FakeIdentity& identity, uint32_t number) : identity_(identity), number_(number) {}
  // Writes to the identity's list even while it is being destroyed, so the identity must outlive
  // every device.
  ~FakeDevice() override { Note("deleted"); }

  int PrepareFdSets(FdSets&) override { return identity_.descriptor; }
  bool ProcessFdSets(const FdSets&) override {
    Note("process");
    return identity_.devices_change;
  }
  void OnClockTick(TimeStamp now) override {
    EXPECT_EQ(now, TimeStamp::Now());
    Note("tick");
    identity_.on_pass();
  }
  void AddDeviceElements(TiXmlElement& devices) override {
    AddElement(devices, "Device", {{"Number", number_}});
  }
  // Goes into the saved file but not into the document for the host, which lets a test tell the
  // two apart.
  void AddUnreportedSettings(TiXmlElement& device) override { device.SetAttribute("Kept", 1); }
  bool ApplyConfiguration(const TiXmlElement& device, bool is_new) override {
    // Marks calls that come from the saved file, so that the lists show which path a configuration
    // took.
    const bool from_host = config_mode() == Mode::kHostDocument;
    Note(std::string(is_new ? "new" : "update") + (from_host ? "" : " (file)"));
    // The test document decides by a Change attribute, even an empty one, whether the device
    // reports a change.
    return device.Attribute("Change") != nullptr;
  }
  bool ApplyDeviceElement(const TiXmlElement&, bool is_new) override {
    Note(is_new ? "analytics new" : "analytics");
    return true;
  }
  // The name becomes a std::string, so each Device element that a test sends as a command needs a
  // Name.
  void HandleCommand(const TiXmlElement& device) override { Note(device.Attribute("Name")); }
  void ApplyWebServicesElement(const TiXmlElement&) override { Note("web"); }
  void DeliverData(ByteView data, uint8_t channel) override {
    Note(std::string(AsText(data)) + " on " + std::to_string(channel));
  }
  void SyncTime() override { Note("sync"); }

 private:
  void Note(const std::string& what) {
    identity_.calls.push_back(std::to_string(number_) + " " + what);
  }

  FakeIdentity& identity_;
  const uint32_t number_;
};

std::unique_ptr<ipDevice> FakeIdentity::CreateDevice(uint32_t number) {
  // Number 13 stands for a device that cannot be created.
  return number == 13 ? nullptr : std::make_unique<FakeDevice>(*this, number);
}

std::string Devices(const std::string& inner) {
  // The manager acts on elements with this ID. The tests use ID='1', or none, for those it must
  // pass over.
  return "<Devices ID='3538944'>" + inner + "</Devices>";
}
std::string Delta(const std::string& inner) { return "<Ostra Delta='1'>" + inner + "</Ostra>"; }

class Manager : public testing::Test {
 protected:
  // Hands the message straight to the manager, without the queue, and returns what the devices
  // were asked during it. The message carries only a pointer, and the host must get exactly that
  // pointer back once, whatever the message held.
  Calls Send(Msg::Id id, const std::string& text, AddressWord destination = AddressWord()) {
    host_.Clear();
    identity_.calls.clear();
    manager_.msghandler({id, text.data(), static_cast<uint32_t>(text.size()), destination});
    EXPECT_THAT(host_.released, ElementsAre(static_cast<const void*>(text.data())));
    return std::exchange(identity_.calls, {});
  }
  Calls Configure(const std::string& text) { return Send(Msg::Id::kConfiguration, text); }

  std::pair<int, int> ExecutorLimits() {
    return {requests_.GetStatistics().limit, tasks_.GetStatistics().limit};
  }

  // Runs the loop until the clock has moved that far.
  void LoopFor(std::chrono::seconds duration, const std::function<void()>& each_pass) {
    const MonotonicTime end = MonotonicNow() + duration;
    // The function refers to locals of this call. After LoopFor returns, on_pass must be set anew
    // before any device ticks again. A test also needs a device before it calls LoopFor, or
    // nothing would ever request the stop.
    identity_.on_pass = [&] {
      each_pass();
      if (MonotonicNow() >= end) manager_.RequestStop();
    };
    manager_.ProcessingLoop();
  }

  // The order matters. The directory, the clock, the identity, the host and the executors exist
  // before the manager, and since members are destroyed in reverse, they are still there while it
  // takes its devices down.
  TempWorkingDir directory_;
  SteppedClock clock_{SteppedClock::kFrozen};
  FakeIdentity identity_;
  RecordingHost host_{&identity_};
  // Not the process-wide ones, which would carry what earlier tests left in them.
  ipcam::CCurlHttpRequestExe requests_;
  ipcam::CDelayedExecutor tasks_;
  ipManager manager_{identity_, {requests_, tasks_}};
};

TEST_F(Manager, StartsFromTheSavedFileWhateverItsDelta) {
  identity_.extras = true;
  // A host document with Delta='0' would not have its devices applied, but the saved file does.
  // The devices are created in file order, 3 before 1, and reported by number.
  WriteFile("Test.xml",
            "<Ostra Delta='0'><Devices ID='3538944' SecondsPerConnect='7'><Device Number='3'/>"
            "<Device Number='1'/></Devices><Servers><Server><Globals IPCameraNTPAddress='x'/>"
            "</Server></Servers></Ostra>");
  manager_.Start();

  EXPECT_THAT(identity_.calls, ElementsAre("3 new (file)", "1 new (file)"));
  // The limits grow with the devices: one gives 6 requests and 8 tasks, two give 12 and 16.
  EXPECT_EQ(ExecutorLimits(), std::pair(12, 16));
  EXPECT_THAT(host_.configuration.front(), HasSubstr("<Modules>"));
  EXPECT_EQ(host_.configuration.back(),
            R"(<?xml ?><Ostra Delta="0"><Devices ID="3538944" Description="Test cameras" )"
            R"(MaxDevices="255" DefaultUsername="user" DefaultPassword="word" )"
            R"(HttpConfigOptions="2,1,3" SupportsMetadata="1" SecondsPerConnect="7">)"
            R"(<Device Number="1" /><Device Number="3" /></Devices><Analytics ID="3538944" />)"
            "</Ostra>");
  EXPECT_THAT(ReadFile("Test.xml"), HasSubstr(R"(        <Device Number="3" Kept="1" />)"));
}

TEST_F(Manager, LeavesAFileWithAnotherRootAlone) {
  WriteFile("Test.xml", "<Other/>");
  manager_.Start();
  // The file loads, so it is not renamed aside, but it is not ours: no Devices document is sent,
  // and none is saved over it.
  EXPECT_THAT(host_.configuration, ElementsAre(HasSubstr("<Modules>")));
  EXPECT_EQ(ReadFile("Test.xml"), "<Other/>");
}

// Each file in the working directory whose name starts with `prefix`, with its content.
std::map<std::string, std::string> FilesStartingWith(const std::string& prefix) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename();
    if (name.starts_with(prefix)) files.emplace(name, ReadFile(name));
  }
  return files;
}

// A backup that loads takes the place of a file that does not, which is kept all the same.
TEST_F(Manager, KeepsAnUnreadableSavedFileBesideItAndStartsWithoutCameras) {
  const std::string good = "<Ostra>" + Devices("<Device Number='1'/>") + "</Ostra>";
  const std::string typo = "<Ostra>\n" + Devices("<Device Number='1'>") + "</Ostra>";
  // Each case gives the content of the two files, or none, and the names that must have been
  // renamed aside. An empty backup counts as unreadable, while a missing file is no error.
  const struct {
    std::optional<std::string> file;
    std::optional<std::string> backup;
    std::vector<std::string> kept;
    bool from_backup = false;
  } cases[] = {
      {typo, std::nullopt, {"Test.xml"}},     {typo, "", {"Test.xml", "Test.xml.bak"}},
      {std::nullopt, typo, {"Test.xml.bak"}}, {typo, good, {"Test.xml"}, true},
      {std::nullopt, good, {}, true},         {std::nullopt, std::nullopt, {}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(testing::PrintToString(each.kept));
    // A fresh directory for each case, since the clock stands still and kept files of earlier
    // cases would have the same names.
    const TempWorkingDir directory;
    if (each.file) WriteFile("Test.xml", *each.file);
    if (each.backup) WriteFile("Test.xml.bak", *each.backup);
    host_.Clear();
    ipManager manager(identity_, {requests_, tasks_});
    manager.Start();

    std::vector<LogLine> severe;
    std::ranges::copy_if(host_.log, std::back_inserter(severe),
                         [](const LogLine& line) { return line.level == LogLevel::kSevere; });
    ASSERT_EQ(severe.size(), each.kept.size());
    // Test.xml.bak has this prefix as well, so the count also shows that a good backup was moved
    // into place and not copied.
    EXPECT_EQ(FilesStartingWith("Test.xml.").size(), each.kept.size());
    for (size_t index = 0; index < each.kept.size(); ++index) {
      const std::string& name = each.kept[index];
      // The dot and the word keep the two apart: a search for Test.xml does not find the kept file
      // of Test.xml.bak.
      const auto kept = FilesStartingWith(name + ".unreadable-");
      ASSERT_EQ(kept.size(), 1) << name;
      const auto& [kept_name, content] = *kept.begin();
      EXPECT_THAT(kept_name, testing::MatchesRegex(".*\\.unreadable-[0-9]{8}-[0-9]{6}"));
      EXPECT_EQ(content, name == "Test.xml" ? *each.file : *each.backup);
      EXPECT_THAT(severe[index].text,
                  testing::StartsWith(name + ": the configuration could not be loaded ("));
      EXPECT_THAT(severe[index].text,
                  testing::EndsWith("). It is kept as " + kept_name + ", and the plug-in starts " +
                                    (each.from_backup ? "with the backup." : "without cameras.")));
    }
    // The typo leaves a Device element open, and the end tag that does not match it is on the
    // second line.
    if (each.kept.size() == 1 && each.file) {
      EXPECT_THAT(severe.front().text, HasSubstr("(Error reading end tag. on line 2)"));
    }
    for (const std::string& devices : {host_.configuration.back(), ReadFile("Test.xml")}) {
      EXPECT_THAT(devices, HasSubstr("<Devices "));
      // The space after <Device matters, because without it the search would also match <Devices.
      EXPECT_EQ(devices.find("<Device ") != std::string::npos, each.from_backup);
    }
  }
}

// As when a host loads the library twice within a second: no file that was kept is replaced, and
// each line names the file that holds what it speaks of.
TEST_F(Manager, KeepsEveryUnreadableFileWithinTheSameSecond) {
  std::map<std::string, std::string> logged;  // the kept file that each line names, and its file
  for (const std::string load : {"1", "2", "3"}) {
    WriteFile("Test.xml", "<Ostra>" + load);
    WriteFile("Test.xml.bak", "<Ostra>bak" + load);
    host_.Clear();
    // A new manager for each load. It has saved a Devices document as Test.xml, which the next
    // round overwrites with unreadable text again.
    ipManager(identity_, {requests_, tasks_}).Start();
    for (const LogLine& line : host_.log) {
      if (line.level != LogLevel::kSevere) continue;
      const std::string_view marker = "It is kept as ";
      const size_t start = line.text.find(marker) + marker.size();
      // The name runs from the marker to the next comma, as in "It is kept as NAME, and the
      // plug-in starts".
      const std::string name = line.text.substr(start, line.text.find(',', start) - start);
      logged[name] = line.text.substr(0, line.text.find(':'));
      EXPECT_EQ(ReadFile(name),
                "<Ostra>" + std::string(logged[name] == "Test.xml" ? "" : "bak") + load);
    }
  }
  ASSERT_EQ(logged.size(), 6U);
  // The first of the three, whose name has no number.
  const std::string suffix =
      logged.lower_bound("Test.xml.unreadable-")->first.substr(std::string("Test.xml").size());
  std::map<std::string, std::string> expected;
  for (const std::string file : {"Test.xml", "Test.xml.bak"}) {
    for (const std::string number : {"", "-2", "-3"}) expected[file + suffix + number] = file;
  }
  EXPECT_EQ(logged, expected);
  EXPECT_EQ(FilesStartingWith("Test.xml.").size(), 6U);
}

// The name under which a file that cannot be loaded in this second is kept, before any number.
std::string KeptName(const std::string& file) {
  // Reads the test's clock and formats in UTC. The result matches the manager's name only while
  // that clock stays in the same second.
  const std::time_t now = UnixSeconds();
  std::tm utc{};
  gmtime_r(&now, &utc);
  char suffix[32];
  return file + std::string(suffix, std::strftime(suffix, sizeof suffix,
                                                  ".unreadable-%Y%m%d-%H%M%S", &utc));
}

// However many names of the second are taken, the file gets a free one, and the Devices document
// that is saved at the same start takes only its place.
TEST_F(Manager, KeepsAnUnreadableFileHoweverManyNamesOfTheSecondAreTaken) {
  const std::string kept = KeptName("Test.xml");
  std::map<std::string, std::string> files = {{kept, "kept before"}};
  // The plain name and the numbers 2 to 150 are taken, so the first free one is -151. Each file
  // has its own content, so the comparison below would show any that was replaced.
  for (int number = 2; number <= 150; ++number) {
    files[kept + "-" + std::to_string(number)] = "kept before, " + std::to_string(number);
  }
  for (const auto& [name, content] : files) WriteFile(name, content);
  WriteFile("Test.xml", "<Ostra>");
  manager_.Start();

  files[kept + "-151"] = "<Ostra>";
  EXPECT_EQ(FilesStartingWith("Test.xml.unreadable-"), files);
  EXPECT_THAT(host_.log, testing::Contains(testing::Field(
                             &LogLine::text, testing::EndsWith("It is kept as " + kept +
                                                               "-151, and the plug-in starts "
                                                               "without cameras."))));
  EXPECT_THAT(ReadFile("Test.xml"), HasSubstr("<Devices "));
}

// A file that cannot be renamed aside stays as it is: while the library stays loaded nothing is
// saved in its place, and the host is told so.
TEST_F(Manager, SavesNothingOverAnUnreadableFileThatCannotBeRenamedAside) {
  const struct {
    std::string unreadable;
    int error;
  } cases[] = {{"Test.xml", EROFS}, {"Test.xml.bak", EPERM}};  // a read-only folder, a locked file
  for (const auto& [unreadable, error] : cases) {
    SCOPED_TRACE(unreadable);
    const TempWorkingDir directory;
    WriteFile(unreadable, "<Ostra>");
    host_.Clear();
    const FailingRenames failing(error);
    // Declared after the failing renames and so destroyed before they end: whatever the manager
    // does on its way out meets the same error.
    ipManager manager(identity_, {requests_, tasks_});
    manager.Start();

    ASSERT_EQ(host_.log.size(), 1u);
    EXPECT_EQ(host_.log[0].level, LogLevel::kSevere);
    EXPECT_THAT(host_.log[0].text,
                testing::StartsWith(unreadable + ": the configuration could not be loaded ("));
    EXPECT_THAT(host_.log[0].text,
                testing::EndsWith("), nor renamed to " + KeptName(unreadable) + " (error " +
                                  std::to_string(error) +
                                  "). The plug-in starts without cameras and, until it is loaded "
                                  "again, saves nothing in its place."));
    // Device 5 would normally cause a save. The host is told of it, but no Test.xml may appear,
    // not even when only the backup was unreadable and that name is free.
    const std::string document = Delta(Devices("<Device Number='5'/>"));
    manager.msghandler({Msg::Id::kConfiguration, document.data(),
                        static_cast<uint32_t>(document.size()), AddressWord()});
    EXPECT_THAT(host_.configuration.back(), HasSubstr(R"(<Device Number="5" />)"));
    const std::map<std::string, std::string> left = {{unreadable, "<Ostra>"}};
    EXPECT_EQ(FilesStartingWith("Test.xml"), left);
  }
}

// Nor is the backup put in its place, though its cameras are served.
TEST_F(Manager, SavesNothingOverAnUnreadableFileThatCannotBeRenamedAsideForItsBackup) {
  const std::string good = "<Ostra>" + Devices("<Device Number='1'/>") + "</Ostra>";
  WriteFile("Test.xml", "<Ostra>");
  WriteFile("Test.xml.bak", good);
  const FailingRenames failing(EROFS);
  manager_.Start();

  ASSERT_EQ(host_.log.size(), 1u);
  EXPECT_THAT(host_.log[0].text,
              testing::EndsWith("), nor renamed to " + KeptName("Test.xml") + " (error " +
                                std::to_string(EROFS) +
                                "). The plug-in starts with the backup and, until it is loaded "
                                "again, saves nothing in its place."));
  EXPECT_THAT(host_.configuration.back(), HasSubstr(R"(<Device Number="1" />)"));
  // Both files must be as they were. The backup is read where it lies, so the next start finds the
  // same two files.
  const std::map<std::string, std::string> left = {{"Test.xml", "<Ostra>"}, {"Test.xml.bak", good}};
  EXPECT_EQ(FilesStartingWith("Test.xml"), left);
}

TEST_F(Manager, AppliesDeviceDocumentsAndReportsOnlyChanges) {
  // The steps share one manager, and each builds on the devices that the earlier ones left. An
  // empty ipAddress removes a device. Numbers are read up to the first other character, so 256x is
  // 256, and must lie from 1 to 256. 4294967297 is 2^32 + 1 and must not wrap around to device 1.
  const struct {
    std::string document;
    Calls calls;
    bool reported;
  } steps[] = {
      // A creation is a change even when the device sees none.
      {Delta(Devices("<Device Number='5'/>")), {"5 new"}, true},
      {Delta(Devices("<Device Number='256x'/>")), {"256 new"}, true},
      {Delta(Devices("<Device Number='5'/>")), {"5 update"}, false},
      {Delta(Devices("<Device Number='5' Change=''/>")), {"5 update"}, true},
      {Delta("<Analytics ID='3538944'><Device Number='5'/><Device Number='6'/></Analytics>"),
       {"5 analytics"},
       true},
      // After a creation, even a failed one, the rest of the document counts as new.
      {Delta(Devices("<Device Number='13'/><Device Number='5'/>")), {"5 new"}, false},
      {Delta(Devices("<Device Number='2'/><Device Number='5'/>") +
             "<Analytics ID='3538944'><Device Number='5'/></Analytics>"),
       {"2 new", "5 new", "5 analytics new"},
       true},
      {Delta(Devices("<Device Number='5' ipAddress=''/>")), {"5 removed", "5 deleted"}, true},
      {Delta(Devices("<Device Number='5' ipAddress=''/>")), {}, false},
      {Delta(Devices("<Device Number='0'/><Device Number='257'/><Device Number='4294967297'/>"
                     "<Device Number='x'/><Device/>")),
       {},
       false},
      {Delta(
           "<Devices ID='1'><Device Number='1'/></Devices><Devices><Device Number='1'/></Devices>"),
       {},
       false},
      {"<Ostra>" + Devices("<Device Number='1'/>") + "</Ostra>", {}, false},
      {"<Ostra Delta='0'>" + Devices("<Device Number='1'/>") + "</Ostra>", {}, false},
      {"<Other Delta='1'>" + Devices("<Device Number='1'/>") + "</Other>", {}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.document);
    // Emptied before each step, so that any content afterwards means the manager has saved. It
    // must save exactly when it reports.
    WriteFile("Test.xml", "");
    EXPECT_EQ(Configure(step.document), step.calls);
    EXPECT_EQ(host_.configuration.size(), step.reported ? 1 : 0);
    EXPECT_EQ(ReadFile("Test.xml").empty(), !step.reported);
    EXPECT_THAT(host_.log, IsEmpty());
  }

  // Devices 2 and 256 are left here. Removing them both does not lower the limits.
  EXPECT_EQ(ExecutorLimits(), std::pair(12, 16));
  Configure(Delta(Devices("<Device Number='2' ipAddress=''/><Device Number='256' ipAddress=''/>")));
  EXPECT_EQ(ExecutorLimits(), std::pair(12, 16));
}

TEST_F(Manager, TakesGlobalSettingsFromGlobalDocumentsOnly) {
  Configure(Delta(Devices("<Device Number='1'/>")));
  const std::string globals =
      "<Servers><Server><Globals IPCameraNTPAddress='ntp' "
      "SecondsPerConnect='5'/></Server></Servers>";
  // A delta document carries device changes only, so both globals are passed over and the interval
  // keeps its 300 seconds.
  EXPECT_THAT(Configure(Delta(globals)), IsEmpty());
  EXPECT_EQ(identity_.SecondsPerConnect(), 300);

  EXPECT_THAT(Configure("<Ostra Delta='0'>" + globals + "</Ostra>"), ElementsAre("1 sync"));
  EXPECT_THAT(host_.configuration, IsEmpty());
  EXPECT_EQ(identity_.SecondsPerConnect(), 5);
  // The same address again is no change, so the devices are not asked to sync a second time.
  EXPECT_THAT(Configure("<Ostra Delta='0'>" + globals + "</Ostra>"), IsEmpty());
}

TEST_F(Manager, ADocumentCutAtAnyByteIsLoggedAndChangesNothing) {
  const std::string whole = Delta(Devices("<Device Number='1' Name='n'/>"));
  // Stops one byte short of the whole, so that even a missing last bracket must be an error. Send
  // clears the host first, which is why the count is 1 each time.
  for (size_t length = 2; length < whole.size(); ++length) {
    EXPECT_THAT(Configure(whole.substr(0, length)), IsEmpty());
    EXPECT_EQ(host_.CountLogged("config xml document error "), 1) << length;
  }
  // Device 1 must exist for the second loop. Otherwise an empty list would not prove that a cut
  // command was held back.
  Configure(whole);
  for (size_t length = 2; length < whole.size(); ++length) {
    EXPECT_THAT(Send(Msg::Id::kData, whole.substr(0, length)), IsEmpty());
    EXPECT_EQ(host_.CountLogged("write xml document error "), 1) << length;
  }
}

TEST_F(Manager, RoutesCommandsAndData) {
  Configure(Delta(Devices("<Device Number='1'/>")));
  const std::string commands =
      "<Ostra><WebServices><Device Number='1'/></WebServices>" +
      Devices("<Device Number='2' Name='absent'/><Device Number='1' Name='plain'/>") +
      "<PTZ ID='3538944'><Devices ID='1'><Device Number='1' Name='foreign'/></Devices>" +
      Devices("<Device Number='1' Name='ptz'/>") +
      "</PTZ><Storage><Reservation/></Storage></Ostra>";
  // The order is the manager's and not the document's: PTZ, then Devices, then WebServices. The
  // absent device 2 and the foreign ID are skipped without a log line.
  EXPECT_THAT(Send(Msg::Id::kData, commands), ElementsAre("1 ptz", "1 plain", "1 web"));
  EXPECT_THAT(host_.configuration, IsEmpty());
  identity_.ptz_version = 0;
  // With a PTZ interface version of 0 the PTZ element is passed over and the others still count.
  EXPECT_THAT(Send(Msg::Id::kCommand, commands), ElementsAre("1 plain", "1 web"));

  // A device number in the address makes the text raw data for that device's channel, here 4, and
  // it is not parsed as XML. For a device that does not exist it is dropped, but still handed back
  // to the host.
  EXPECT_THAT(Send(Msg::Id::kData, "raw", AddressWord(kModuleId, 1, 4)), ElementsAre("1 raw on 4"));
  EXPECT_THAT(Send(Msg::Id::kData, "raw", AddressWord(kModuleId, 2, 4)), IsEmpty());
  EXPECT_THAT(host_.log, IsEmpty());
  Send(Msg::Id::kSendDevices, "");
  EXPECT_EQ(host_.configuration.size(), 1);
}

TEST_F(Manager, APassServesSocketsOrSleeps) {
  Configure(Delta(Devices("<Device Number='1'/><Device Number='2'/>")));
  identity_.devices_change = true;
  // A task that waits shortens the sleep from 1000ms to 200ms. After a select the sockets come
  // first, then tasks, then ticks. EINTR leaves only the ticks, so the task scheduled in that pass
  // runs in the next, which schedules none itself. Any other error skips the sockets but not the
  // tasks.
  const struct {
    int descriptor;
    int select_error;
    bool has_task;
    std::chrono::milliseconds takes;
    Calls calls;
  } passes[] = {
      {-1, 0, false, 1000ms, {"1 tick", "2 tick"}},
      {-1, 0, true, 200ms, {"task", "1 tick", "2 tick"}},
      {9, 0, true, 1000ms, {"1 process", "2 process", "task", "1 tick", "2 tick"}},
      {9, EINTR, true, 1000ms, {"1 tick", "2 tick"}},
      {9, EBADF, false, 1000ms, {"task", "1 tick", "2 tick"}},
  };
  host_.Clear();
  for (const auto& pass : passes) {
    identity_.descriptor = pass.descriptor;
    identity_.select_error = pass.select_error;
    if (pass.has_task) {
      tasks_.Schedule(0, [&] { identity_.calls.push_back("task"); });
    }
    const MonotonicTime start = MonotonicNow();
    // The result is the time spent in select. A sleep without descriptors is not part of it.
    EXPECT_EQ(manager_.RunSelectPass(), pass.descriptor < 0 ? 0ms : pass.takes);
    EXPECT_EQ(MonotonicNow() - start, pass.takes);
    EXPECT_EQ(std::exchange(identity_.calls, {}), pass.calls);
  }
  // Both devices report a change in the one pass that serves sockets, and the host still gets a
  // single document.
  EXPECT_EQ(host_.configuration.size(), 1);
  // The interrupted select has left no line.
  EXPECT_THAT(host_.log, ElementsAre(LogLine{LogLevel::kError, "select error 9"}));
}

TEST_F(Manager, LogsItsTimesEachMinuteAndTheExecutorsWhenTheyChangeOrHourly) {
  Configure(Delta(Devices("<Device Number='1'/>")));
  identity_.descriptor = 9;
  int pass = 0;
  LoopFor(62min, [&] {
    ++pass;
    // The steps happen inside a tick and so count as processing time, unlike the second that each
    // select takes. 32ms is still within the limit, and 33ms and 50ms are the two that took too
    // long.
    clock_.Step(pass == 3 ? 32ms : pass == 70 ? 33ms : pass == 80 ? 50ms : 0ms);
    if (pass == 100) tasks_.Schedule(0, [] {});
  });

  // The first minute gives three lines. In the second the request executor has not changed and
  // stays silent, while the task of pass 100 changes the other one.
  const std::vector<LogLine> first(host_.log.begin(), host_.log.begin() + 5);
  EXPECT_THAT(
      first,
      ElementsAre(
          LogLine{LogLevel::kInfo,
                  "Schedule queue - 0 performed, 0 queued, 0 waiting, 0 max, 0 in use, 0 size, 8 "
                  "limit."},
          LogLine{LogLevel::kInfo,
                  "Network request queue - 0 active, 0 max active, 0 in use, 0 low, 0 high, 0 "
                  "size, 6 limit."},
          LogLine{LogLevel::kInfo,
                  "The processing loop performed 61 passes and took 32ms to process the data."},
          LogLine{LogLevel::kInfo,
                  "Schedule queue - 1 performed, 1 queued, 0 waiting, 1 max, 0 in use, 8 size, 8 "
                  "limit."},
          LogLine{LogLevel::kNotice,
                  "The processing loop has taken too long 2 times. The longest time was 50ms for "
                  "60 passes."}));
  EXPECT_EQ(host_.CountLogged("The processing loop"), 61);
  EXPECT_EQ(host_.CountLogged("Schedule queue"), 4);  // three changes, and the hour
  EXPECT_EQ(host_.CountLogged("Network request queue"), 2);
}

TEST_F(Manager, AnExceptionEndsTheLoopAndFreesThoseWhoWaitToPost) {
  Configure(Delta(Devices("<Device Number='1'/>")));
  EXPECT_THROW(LoopFor(1s, [] { throw std::runtime_error("boom"); }), std::runtime_error);
  // Nobody asked for a stop, so the manager still counts as running. Post must go by the loop
  // itself: with the queue full and nobody to empty it, waiting would last for ever, so it takes
  // 5000 messages and then returns false.
  EXPECT_TRUE(manager_.running());

  int taken = 0;
  while (manager_.Post({Msg::Id::kSendDevices})) ++taken;
  EXPECT_EQ(taken, 5000);
}

TEST_F(Manager, ALoopThatRunsAgainAfterAnExceptionMakesPostersWaitForRoomAgain) {
  Configure(Delta(Devices("<Device Number='1'/>")));
  EXPECT_THROW(LoopFor(1s, [] { throw std::runtime_error("boom"); }), std::runtime_error);

  // For a device that does not exist: the loop only hands it back.
  const Msg message{Msg::Id::kData, "x", 1, AddressWord(kModuleId, 9, 0)};
  std::future<bool> last;
  host_.Clear();
  // The hour is only an upper bound, as the stop normally comes from below. The function runs on
  // the loop's own thread, which must not post into a full queue, since it would wait for itself.
  LoopFor(1h, [&] {
    if (!last.valid()) {
      while (manager_.WaitingMessages() < 5000) manager_.Post(message);
      // Message 5001 comes from another thread, which has to wait until the loop takes some out.
      // The 20ms are real time, not the test's clock.
      last = std::async(std::launch::async, [&] { return manager_.Post(message); });
      EXPECT_EQ(last.wait_for(20ms), std::future_status::timeout);
    } else {
      last.wait();  // the pass has made room
      if (manager_.WaitingMessages() == 0) manager_.RequestStop();
    }
  });
  EXPECT_TRUE(last.get());
  // The 5000 that filled the queue and the one that waited have each been handed back once.
  EXPECT_EQ(host_.released.size(), 5001);
}

}  // namespace
}  // namespace tolvik::test
