#include "host/plugin_instance.h"

#include "util/clock.h"

namespace tolvik {

const char* GetPluginVersion() { return "20.09.8.0"; }

int ipPluginInstance::Select(int count, FdSets& sets) {
  using namespace std::chrono_literals;
  // The sleep lets packets gather, so that a pass makes few, large reads.
  SleepFor(10ms);
  return sets.Select(count, 1s);
}

}  // namespace tolvik
