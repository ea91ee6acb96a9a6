// A host that keeps every record that it is sent.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "host/plugin_instance.h"
#include "tolvik/plugin.h"

namespace tolvik::test {

// An identity with the module's number and no devices, for tests below the camera driver.
class TestIdentity : public ipPluginInstance {
 public:
  uint32_t GetModuleId() const override { return kModuleId; }
  std::string GetName() const override { return "Test"; }
  std::string GetDescription() const override { return "Test cameras"; }
  std::string GetConfigFileName() const override { return "Test.xml"; }
  uint32_t GetVersion() const override { return 1; }
  uint32_t GetSecondaryVersion() const override { return 2; }
  uint32_t GetPtzInterfaceVersion() const override { return 3; }
  std::unique_ptr<ipDevice> CreateDevice(uint32_t) override { return nullptr; }
  uint16_t GetDefaultPort() const override { return 0; }
  std::string GetDefaultUsername() const override { return "user"; }
  std::string GetDefaultPassword() const override { return "word"; }
};

struct LogLine {
  LogLevel level;
  std::string text;

  bool operator==(const LogLine&) const = default;
};
void PrintTo(const LogLine& line, std::ostream* out);

struct Frame {
  AddressWord source;
  uint64_t code;  // the format word with kMediaCodeBit
  int64_t unix_milliseconds;
  uint8_t type;
  uint8_t flags;
  std::vector<uint8_t> data;
};

struct Records {
  std::vector<LogLine> log;
  std::vector<std::string> configuration;  // Modules and Devices documents
  std::vector<std::string> events;         // status and event documents
  std::vector<Frame> video;
  std::vector<Frame> audio;
  std::vector<const void*> released;

  // How many log lines, or event documents, contain `part`.
  size_t CountLogged(std::string_view part) const;
  size_t CountEvents(std::string_view part) const;
};

// One at a time. It connects itself to the code linked into the test; to record a loaded library,
// pass Callback to its Load. Read the members directly unless the plug-in runs on another thread.
class RecordingHost : public Records {
 public:
  // Without an identity it uses a TestIdentity.
  explicit RecordingHost(ipPluginInstance* identity = nullptr);
  ~RecordingHost();

  static int32_t Callback(const HostEventRecord* record, HostEventResult* result);

  // These three are safe while another thread sends.
  void Clear();
  Records Snapshot() const;
  bool WaitFor(const std::function<bool(const Records&)>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

 private:
  void Keep(const HostEventRecord& record);

  TestIdentity default_identity_;
  mutable std::mutex mutex_;
};

}  // namespace tolvik::test
