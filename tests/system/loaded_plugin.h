// The built library, running as in a server, with a host that records what it sends.
#pragma once

#include <string>

#include "support/recording_host.h"
#include "tools/host/loaded_library.h"

namespace tolvik::test {

inline constexpr const char* kLibraryPath = TOLVIK_LIBRARY;
inline constexpr const char* kSavedFile = "Tolvik.xml";

// The documents around `Device` elements, and around the attributes of `Globals`.
inline std::string DevicesDocument(const std::string& devices) {
  return R"(<Ostra Delta="1"><Devices ID="3538944">)" + devices + "</Devices></Ostra>";
}
inline std::string GlobalsDocument(const std::string& attributes) {
  return R"(<Ostra Delta="0"><Servers><Server><Globals )" + attributes +
         "/></Server></Servers></Ostra>";
}

// It keeps its file in the working directory, so make a TempWorkingDir first. The loop runs on
// another thread: read the records through Snapshot and WaitFor.
class LoadedPlugin : public RecordingHost, public RunningPlugin {
 public:
  LoadedPlugin()
      : RunningPlugin(kLibraryPath,
                      [](const HostEventRecord& record) { Callback(&record, nullptr); }) {}
};

}  // namespace tolvik::test
