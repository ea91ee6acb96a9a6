// Runs HTTP transfers as the plug-in's loop does.
#pragma once

#include <functional>

#include "http/request_executor.h"
#include "support/loopback.h"

namespace tolvik::test {

inline bool RunHttpUntil(const std::function<bool()>& done) {
  const auto prepare = [](FdSets& sets) {
    ipcam::GetHttpRequestExecutor()->Perform();
    return ipcam::GetHttpRequestExecutor()->PrepareFdSets(sets);
  };
  return RunPassesUntil(
      prepare, [](const FdSets&) {}, done);
}

}  // namespace tolvik::test
