// The plug-in as a server sees it: a library opened with dlopen, known only through its contract.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tolvik/plugin.h"

namespace tolvik {

// The open library and its entry points. Throws std::runtime_error when either is missing.
class PluginLibrary {
 private:
  std::unique_ptr<void, int (*)(void*)> handle_;

 public:
  explicit PluginLibrary(const std::string& path);

  decltype(&::Load) const load;
  decltype(&::Unload) const unload;
  decltype(&::Open) const open;
  decltype(&::Close) const close;
  decltype(&::Read) const read;
  decltype(&::Write) const write;
  decltype(&::Seek) const seek;
  decltype(&::IOCTL) const ioctl;
};

// A plug-in that is loaded, opened and running on a thread of its own for as long as this lives.
// One at a time, since the contract's callback carries no context.
class RunningPlugin {
 public:
  // Called with every record, on whichever thread the plug-in sends it.
  using EventHandler = std::function<void(const HostEventRecord&)>;

  RunningPlugin(const std::string& path, EventHandler handler);
  ~RunningPlugin();

  // From any thread. The document is kept until the plug-in hands it back. False when refused.
  bool Configure(std::string document);
  bool Command(std::string document);

  // Ends the loop and waits for it.
  void Stop();

  // The thread that runs the loop.
  std::thread::native_handle_type loop_thread() { return loop_.native_handle(); }

 private:
  static int32_t OnEvent(const HostEventRecord* record, HostEventResult* result);

  const std::string& Lend(std::string document);
  void TakeBack(const void* buffer);

  PluginLibrary library_;
  EventHandler handler_;
  std::mutex mutex_;
  std::map<const void*, std::unique_ptr<std::string>> lent_;
  std::thread loop_;
};

}  // namespace tolvik
