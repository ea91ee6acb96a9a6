#include "plugin/saved_configuration.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/log.h"
#include "util/clock.h"

namespace tolvik {
namespace {

// For instance ".unreadable-20261230-075020", in UTC.
std::string KeptSuffix() {
  const std::time_t now = UnixSeconds();
  std::tm utc{};
  gmtime_r(&now, &utc);
  char suffix[sizeof ".unreadable-YYYYmmdd-HHMMSS"];
  std::strftime(suffix, sizeof suffix, ".unreadable-%Y%m%d-%H%M%S", &utc);
  return suffix;
}

// TinyXML's words, and where it stopped when it was parsing.
std::string DescribeFault(const std::string& file) {
  XmlDocument probe;
  if (probe.LoadFileAlone(file)) return "it loads now";  // changed under us
  std::string fault = probe.ErrorDesc();
  const int id = probe.ErrorId();
  if (id >= TiXmlBase::TIXML_ERROR_PARSING_ELEMENT &&
      id <= TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY &&
      id != TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    fault += " on line " + std::to_string(probe.ErrorRow());
  }
  return fault;
}

bool Exists(const std::string& file) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(file, ignored));
}

// 0, or the error. Never replaces a file that is already there: that may be one kept before, by a
// host that loaded the library twice within a second.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot be asked not to replace.
  if (Exists(to)) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// "<file><suffix>", or with "-2", "-3" and so on after it where that name is taken, however many
// are. The search ends: each name passed over is a file that is there, and a directory holds only
// so many.
int KeepUnderFreeName(const std::string& file, const std::string& suffix, std::string& kept) {
  for (uint64_t number = 1;; ++number) {
    kept = file + suffix + (number == 1 ? "" : "-" + std::to_string(number));
    const int failed = RenameWithoutReplacing(file, kept);
    if (failed != EEXIST || !Exists(kept)) return failed;
  }
}

// What the plug-in starts with when a file cannot be loaded.
enum class Start { kWithoutCameras, kWithTheBackup };

// False when the file could not be loaded and is still in its place.
bool KeepAside(const std::string& file, const std::string& suffix, Start start) {
  if (!Exists(file)) return true;
  const std::string fault = DescribeFault(file);
  const char* starts =
      start == Start::kWithoutCameras ? "starts without cameras" : "starts with the backup";
  std::string kept;
  const int failed = KeepUnderFreeName(file, suffix, kept);
  if (failed == 0) {
    Log(LogLevel::kSevere,
        "%s: the configuration could not be loaded (%s). It is kept as %s, and the plug-in %s.",
        file.c_str(), fault.c_str(), kept.c_str(), starts);
    return true;
  }
  Log(LogLevel::kSevere,
      "%s: the configuration could not be loaded (%s), nor renamed to %s (error %d). The "
      "plug-in %s and, until it is loaded again, saves nothing in its place.",
      file.c_str(), fault.c_str(), kept.c_str(), failed, starts);
  return false;
}

}  // namespace

SavedConfiguration LoadSavedConfiguration(XmlDocument& document, const std::string& path) {
  const std::string backup = path + ".bak";
  const std::string suffix = KeptSuffix();
  // A backup that loads takes the place of a file that does not, which must be kept first.
  if (Exists(path) && !document.LoadFileAlone(path) && document.LoadFileAlone(backup) &&
      !KeepAside(path, suffix, Start::kWithTheBackup)) {
    return SavedConfiguration::kLoadedBesideAnUnreadableFile;
  }
  if (document.LoadFileWithBackup(path)) return SavedConfiguration::kLoaded;
  // Both, whatever the first did: a save that finds no file takes the backup for the old copy.
  const bool file_kept = KeepAside(path, suffix, Start::kWithoutCameras);
  const bool backup_kept = KeepAside(backup, suffix, Start::kWithoutCameras);
  return file_kept && backup_kept ? SavedConfiguration::kNone : SavedConfiguration::kInTheWay;
}

}  // namespace tolvik
