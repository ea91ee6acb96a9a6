// Supervised inputs under a loop like the plug-in's, with a recording host and a stepped clock.
//
//   InputBench bench;
//   TestInput& input = bench.Add(peer.Url());
//   ASSERT_TRUE(bench.RunUntilFrames(5));
#pragma once

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "http/delayed_executor.h"
#include "http/request_executor.h"
#include "rtsp/input.h"
#include "support/loopback.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "util/xml.h"

namespace tolvik::test {

inline constexpr std::chrono::seconds kReconnectInterval{300};
inline constexpr std::chrono::seconds kSilenceLimit{10};

struct InputOptions {
  uint32_t device = 3;
  uint32_t channel = 0;
  uint32_t context = 0;
  // Spares a test the reconnect that follows when the size and the frame rate are first learnt.
  bool ignore_resolution_change = true;
};

// Its own listener, as the camera's input is.
class TestInput : public VelmarRTSPInput, public ipcam::IErrorStatus {
 public:
  explicit TestInput(const InputOptions& options)
      : VelmarRTSPInput(this, options.device, options.channel, options.context,
                        options.ignore_resolution_change) {}
  ~TestInput() override { StopCallbacks(); }

  // As if the camera had answered so, for a peer that no test can play: the next ProcessFdSets
  // handles it.
  void Refuse(int code, const char* request) { error_status().SetText(code, request, ""); }

  std::vector<std::pair<int, std::string>> transport_errors;
  std::vector<uint32_t> transport_types;  // one for each attempt to connect
  std::vector<std::string> metadata;
  std::vector<std::string> user_data;
  size_t answers = 0;         // the successful ones
  size_t format_changes = 0;  // passes that reported one

 private:
  void OnTransportError(int code, const std::string& text) override {
    transport_errors.emplace_back(code, text);
  }
  void OnTransportStatus(uint32_t /*device*/, uint32_t type) override {
    transport_types.push_back(type);
  }
  void OnMetadata(ByteView data, TimeStamp /*time*/) override {
    metadata.emplace_back(AsText(data));
  }
  void OnUserData(ByteView data, TimeStamp /*time*/) override {
    user_data.emplace_back(AsText(data));
  }
  void OnRtspResponse() override {
    ++answers;
    VelmarRTSPInput::OnRtspResponse();
  }
};

// With the frozen clock no time-out and no timer fires until the test steps it.
class InputBench {
 public:
  explicit InputBench(SteppedClock::Mode mode = SteppedClock::kFrozen) : clock(mode) {}

  // The address may hold a login and options. The input connects in the next pass.
  TestInput& Add(const std::string& address, const InputOptions& options = {}) {
    TestInput& input = *inputs.emplace_back(std::make_unique<TestInput>(options));
    EXPECT_EQ(input.uri().Parse(address), 0) << address;
    input.AllowConnect();
    return input;
  }

  // A failure shows the log.
  [[nodiscard]] testing::AssertionResult RunUntil(const std::function<bool()>& done) {
    if (RunPassesUntil([this](FdSets& sets) { return Prepare(sets); },
                       [this](const FdSets& ready) { Process(ready); }, done)) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << testing::PrintToString(host.log);
  }
  [[nodiscard]] testing::AssertionResult RunUntilLogged(std::string_view part, size_t times = 1) {
    return RunUntil([&] { return host.CountLogged(part) >= times; });
  }
  // Until that many more video records have come.
  [[nodiscard]] testing::AssertionResult RunUntilFrames(size_t count) {
    return RunUntil([&, goal = host.video.size() + count] { return host.video.size() >= goal; });
  }
  void RunPasses(int count) {
    EXPECT_TRUE(RunUntil([&] { return count-- == 0; }));
  }
  // Lets time pass, and the inputs act on it.
  void Step(std::chrono::microseconds duration) {
    clock.Step(duration);
    RunPasses(2);
  }

  size_t Attempts() const { return host.CountLogged("connecting to RTSP stream."); }

  // The connection documents so far, each as "Channel 1 0" or "AudioChannel 1": the element, its
  // Connected and its Status.
  std::vector<std::string> ConnectionReports() const {
    std::vector<std::string> reports;
    for (const std::string& text : host.events) {
      TiXmlDocument document;
      document.Parse(text.c_str());
      const TiXmlElement* element = document.RootElement();
      while (element->FirstChildElement()) element = element->FirstChildElement();
      if (!element->Attribute("Connected")) continue;
      reports.push_back(element->ValueStr() + " " + element->Attribute("Connected"));
      if (const char* status = element->Attribute("Status")) reports.back().append(" ") += status;
    }
    return reports;
  }

  SteppedClock clock;
  RecordingHost host;
  std::vector<std::unique_ptr<TestInput>> inputs;
  std::function<void()> each_pass;  // for a peer that lives in the test

 private:
  int Prepare(FdSets& sets) {
    if (each_pass) each_pass();
    int highest = -1;
    for (const auto& input : inputs) {
      highest = std::max(highest, input->Supervise(sets, kReconnectInterval.count()));
    }
    ipcam::GetHttpRequestExecutor()->Perform();
    return std::max(highest, ipcam::GetHttpRequestExecutor()->PrepareFdSets(sets));
  }

  void Process(const FdSets& ready) {
    for (const auto& input : inputs) input->format_changes += input->ProcessFdSets(ready);
    ipcam::GetDelayedExecutor()->RunAll();
  }
};

// The records' bytes, one after the other, for a decoder.
inline std::vector<uint8_t> Joined(std::span<const Frame> frames) {
  std::vector<uint8_t> stream;
  for (const Frame& frame : frames)
    stream.insert(stream.end(), frame.data.begin(), frame.data.end());
  return stream;
}

}  // namespace tolvik::test
