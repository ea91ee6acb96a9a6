#include "plugin/saved_configuration.h"

#include <cerrno>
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

void KeepAside(const std::string& file, const std::string& suffix) {
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) return;
  const std::string fault = DescribeFault(file);
  const std::string kept = file + suffix;
  const int failed = std::rename(file.c_str(), kept.c_str()) == 0 ? 0 : errno;
  if (failed == 0) {
    Log(LogLevel::kSevere,
        "%s: the configuration could not be loaded (%s). It is kept as %s, and the plug-in "
        "starts without cameras.",
        file.c_str(), fault.c_str(), kept.c_str());
  } else {
    Log(LogLevel::kSevere,
        "%s: the configuration could not be loaded (%s), nor renamed to %s (error %d). The "
        "plug-in starts without cameras.",
        file.c_str(), fault.c_str(), kept.c_str(), failed);
  }
}

}  // namespace

bool LoadSavedConfiguration(XmlDocument& document, const std::string& path) {
  if (document.LoadFileWithBackup(path)) return true;
  const std::string suffix = KeptSuffix();
  KeepAside(path, suffix);
  KeepAside(path + ".bak", suffix);
  return false;
}

}  // namespace tolvik
