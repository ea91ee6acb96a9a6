// The two executors that the processing loop drives.
#pragma once

#include "http/delayed_executor.h"
#include "http/request_executor.h"

namespace tolvik {

// The library has one of each for its whole life, and they remember all that ran before, so a
// test hands the manager fresh ones.
struct Executors {
  ipcam::IHttpRequestExecutor& requests;
  ipcam::IDelayedExecution& tasks;

  static Executors ProcessWide() {
    return {*ipcam::GetHttpRequestExecutor(), *ipcam::GetDelayedExecutor()};
  }
};

}  // namespace tolvik
