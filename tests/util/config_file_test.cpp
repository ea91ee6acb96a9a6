#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "support/temp_dir.h"
#include "util/xml_document.h"

// The linker routes the file calls through here, where they are listed and can be made to go wrong.
namespace {

enum class Fault { kFailOnce, kFailFromThenOn, kShortWrite, kDie };

struct Sabotage {
  Fault fault = Fault::kFailOnce;
  size_t at_call = SIZE_MAX;
  std::vector<std::string> calls;
};
Sabotage* sabotage = nullptr;

bool Strikes(const std::string& call) {
  if (!sabotage) return false;
  sabotage->calls.push_back(call);
  const size_t index = sabotage->calls.size() - 1;
  if (index < sabotage->at_call) return false;
  if (sabotage->fault == Fault::kDie) _exit(0);
  errno = EIO;
  return index == sabotage->at_call || sabotage->fault == Fault::kFailFromThenOn;
}

}  // namespace

extern "C" {
int __real_open(const char*, int, mode_t);
ssize_t __real_write(int, const void*, size_t);
int __real_fsync(int);
int __real_close(int);
int __real_rename(const char*, const char*);
int __real_unlink(const char*);

int __wrap_open(const char* path, int flags, mode_t mode) {
  return Strikes(std::string("open ") + path) ? -1 : __real_open(path, flags, mode);
}
ssize_t __wrap_write(int fd, const void* data, size_t size) {
  if (!Strikes("write")) return __real_write(fd, data, size);
  return sabotage->fault == Fault::kShortWrite ? __real_write(fd, data, 3) : -1;
}
int __wrap_fsync(int fd) { return Strikes("fsync") ? -1 : __real_fsync(fd); }
int __wrap_close(int fd) { return __real_close(fd) != 0 || Strikes("close") ? -1 : 0; }
int __wrap_rename(const char* from, const char* to) {
  return Strikes(std::string("rename ") + from) ? -1 : __real_rename(from, to);
}
int __wrap_unlink(const char* path) {
  return Strikes(std::string("unlink ") + path) ? -1 : __real_unlink(path);
}
}

namespace tolvik::test {
namespace {

using testing::AnyOf;
using testing::ElementsAre;

constexpr size_t kCallsInASave = 14;

class ConfigFile : public testing::Test {
 protected:
  // Returns the error text, which is empty after a good save.
  static std::string Save(const std::string& text, Sabotage* with = nullptr) {
    XmlDocument document;
    document.ParseText(text);
    sabotage = with;
    const bool saved = document.SafeSaveFile("f");
    sabotage = nullptr;
    EXPECT_EQ(document.ErrorId(), saved ? 0 : 2);
    return document.ErrorDesc();
  }

  static std::string Load() {
    XmlDocument document;
    return document.LoadFileWithBackup("f") ? document.PrintCompact() : "nothing";
  }

  static std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      names.insert(entry.path().filename());
    }
    return names;
  }

  TempWorkingDir directory_;
};

TEST_F(ConfigFile, IsIndentedAndOwnerOnlyEvenAfterALeftover) {
  WriteFile("f.pending", "left over");
  chmod("f.pending", 0666);
  EXPECT_EQ(Save("<a><b/></a>"), "");
  EXPECT_EQ(ReadFile("f"), "<a>\n    <b />\n</a>\n");
  EXPECT_EQ(std::filesystem::status("f").permissions(), std::filesystem::perms(0600));
  EXPECT_THAT(Files(), ElementsAre("f"));
}

TEST_F(ConfigFile, ReachesTheDiskBeforeTheOldCopyGoes) {
  Save("<old/>");
  Sabotage listed;
  Save("<new/>", &listed);
  EXPECT_THAT(listed.calls,
              ElementsAre("open f", "close", "unlink f.pending", "open f.pending", "write", "fsync",
                          "close", "unlink f.bak", "rename f", "rename f.pending", "open .",
                          "fsync", "close", "unlink f.bak"));
}

// A save flushes the disk while the loop waits, and most would change nothing.
TEST_F(ConfigFile, IsLeftAloneWhenItAlreadyHoldsTheDocument) {
  Save("<same/>");
  const auto written = std::filesystem::last_write_time("f");
  Sabotage listed;
  EXPECT_EQ(Save("<same/>", &listed), "");
  EXPECT_THAT(listed.calls, ElementsAre("open f", "close"));
  EXPECT_EQ(std::filesystem::last_write_time("f"), written);

  // Any other content, or a file that others may read, is written anew.
  for (const auto& [content, mode] : {std::pair{"<same />\n", 0644}, {"<sane />\n", 0600}}) {
    WriteFile("f", content);
    chmod("f", mode);
    EXPECT_EQ(Save("<same/>"), "");
    EXPECT_EQ(ReadFile("f"), "<same />\n");
    EXPECT_EQ(std::filesystem::status("f").permissions(), std::filesystem::perms(0600));
  }
}

TEST_F(ConfigFile, AFailureAtAnyStepIsReportedAndLeavesAWholeFile) {
  std::set<std::string> errors;
  for (const Fault fault : {Fault::kFailOnce, Fault::kFailFromThenOn, Fault::kShortWrite}) {
    for (size_t call = 0; call < kCallsInASave; ++call) {
      ASSERT_EQ(Save("<old/>"), "");
      Sabotage failing{fault, call};
      const std::string error = Save("<new/>", &failing);
      EXPECT_EQ(Load(), error.empty() ? "<new />" : "<old />") << call;
      errors.insert(error);
    }
  }
  EXPECT_THAT(errors, ElementsAre("", "close error 5", "create error 5", "only wrote 3 of 8 bytes",
                                  "write error 5", "xml file swap failed"));
}

TEST_F(ConfigFile, ASaveCutOffAtAnyStepLeavesAWholeFile) {
  // The second start is what a swap leaves that could be neither finished nor undone.
  for (const char* old_copy : {"f", "f.bak"}) {
    for (size_t call = 0; call < kCallsInASave; ++call) {
      const TempWorkingDir fresh;
      WriteFile(old_copy, "<old/>");
      if (const pid_t child = fork()) {
        waitpid(child, nullptr, 0);
      } else {
        Sabotage dying{Fault::kDie, call};
        Save("<new/>", &dying);
        _exit(0);
      }
      EXPECT_THAT(Load(), AnyOf("<old />", "<new />")) << old_copy << ", call " << call;
    }
  }
}

TEST_F(ConfigFile, TheBackupStandsInOnlyForAFileThatDoesNotLoad) {
  EXPECT_EQ(Load(), "nothing");
  const std::pair<const char*, const char*> cases[] = {
      {"<file/>", "<file />"}, {"<file><cut", "<backup />"}, {"", "<backup />"}};
  for (const auto& [content, loaded] : cases) {
    WriteFile("f", content);
    WriteFile("f.bak", "<backup/>");
    EXPECT_EQ(Load(), loaded);
    EXPECT_THAT(Files(), ElementsAre("f"));
    EXPECT_EQ(Load(), loaded);
  }
}

TEST_F(ConfigFile, ADirectoryInItsPlaceIsAFileThatDoesNotOpen) {
  std::filesystem::create_directory("f");
  EXPECT_EQ(Load(), "nothing");
}

}  // namespace
}  // namespace tolvik::test
