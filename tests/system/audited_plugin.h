// The built library, running with a host that checks replayed frames and keeps nothing.
#pragma once

#include <cstdio>
#include <string_view>

#include "support/replay/frame_audit.h"
#include "system/loaded_plugin.h"

namespace tolvik::test {

// What the plug-in complains of goes to the standard error stream.
class AuditedPlugin : public FrameAudit, public RunningPlugin {
 public:
  explicit AuditedPlugin(const Clip& clip)
      : FrameAudit(clip),
        RunningPlugin(kLibraryPath, [this](const HostEventRecord& record) { Take(record); }) {}

 private:
  void Take(const HostEventRecord& record) {
    const auto* payload = static_cast<const char*>(record.payload);
    if (record.event_class == EventClass::kVideoFrame) {
      Check(AddressWord(record.source).device(), {payload, record.payload_length});
    } else if (record.event_class == EventClass::kLogLine && record.log.level > LogLevel::kInfo) {
      std::fprintf(stderr, "%s\n", payload);
    }
  }
};

}  // namespace tolvik::test
