// A device and a scripted camera on one thread, with a clock that moves only when it is stepped.
#pragma once

#include <gmock/gmock.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/device.h"
#include "camera/scripted_camera.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "util/concat.h"

namespace tolvik::test {

using Bodies = std::vector<std::string>;

inline std::string List(std::string_view group) { return Concat("action=list&group=", group); }
inline std::string Query(std::string_view group) { return Concat("action=query&group=", group); }
inline std::string Update(std::string_view group) { return Concat("action=update&group=", group); }

class DeviceFixture : public testing::Test {
 protected:
  static constexpr std::chrono::seconds kInterval{300};

  // Each takes a whole Device element.
  bool Configure(const std::string& device, bool is_new = false);
  void Command(const std::string& device);

  // Gives the device the camera's address and a login, and enables it.
  void Introduce();
  // The same, through to the end of the initial query. Forgets what the host was sent so far.
  Bodies Discover();

  // These run passes. RunUntil fails the test when its condition does not come true.
  void Pass(std::chrono::milliseconds wait = {});
  void RunUntil(const std::function<bool()>& done);
  // Until the device has nothing more to say for now. Returns its requests since the last call.
  Bodies Settle();
  Bodies SettleAfter(std::chrono::seconds time);

  // The Device element as the host gets it, as it is saved, and that inside Analytics.
  std::string Description(bool for_file = false);
  std::string SavedDescription() { return Description(true); }
  std::string AnalyticsDescription();

  SteppedClock clock_{SteppedClock::kFrozen};
  TestIdentity identity_;
  RecordingHost host_{&identity_};
  ScriptedCamera camera_;
  std::unique_ptr<CDevice> device_ = std::make_unique<CDevice>(3);
  // For a test that serves more in the same passes.
  std::function<int(FdSets&)> also_prepare_;
  std::function<void(const FdSets&)> also_process_;
  int reports_ = 0;  // of changes, each of which builds a description as the manager does
};

}  // namespace tolvik::test
