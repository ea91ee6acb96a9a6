#include "camera/device_fixture.h"

#include <algorithm>
#include <utility>

#include "util/xml_document.h"

namespace tolvik::test {

using namespace std::chrono_literals;

bool DeviceFixture::Configure(const std::string& device, bool is_new) {
  XmlDocument document;
  EXPECT_TRUE(document.ParseText(device)) << device;
  return device_->ApplyConfiguration(*document.RootElement(), is_new);
}

void DeviceFixture::Command(const std::string& device) {
  XmlDocument document;
  EXPECT_TRUE(document.ParseText(device)) << device;
  device_->HandleCommand(*document.RootElement());
}

void DeviceFixture::Introduce() {
  Configure(Concat("<Device Enabled='1' ipAddress='127.0.0.1' username='root' password='secret' ",
                   "Port='", camera_.port(), "'/>"),
            /*is_new=*/true);
}

Bodies DeviceFixture::Discover() {
  Introduce();
  Bodies bodies = Settle();
  host_.Clear();
  reports_ = 0;
  return bodies;
}

void DeviceFixture::Pass(std::chrono::milliseconds wait) {
  FdSets sets;
  int highest = device_->PrepareFdSets(sets);
  if (also_prepare_) highest = std::max(highest, also_prepare_(sets));
  camera_.Serve();
  ASSERT_GE(sets.Select(highest + 1, device_->session().is_open() ? 1ms : wait), 0);
  if (also_process_) also_process_(sets);
  if (!device_->ProcessFdSets(sets)) return;
  ++reports_;
  Description();
}

void DeviceFixture::RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    Pass(2ms);
  }
}

Bodies DeviceFixture::Settle() {
  // Enough for the tour to look at each of its positions.
  constexpr int kQuietPasses = 70;
  for (int quiet = 0; quiet < kQuietPasses && !HasFatalFailure(); ++quiet) {
    Pass();
    if (!device_->session().is_open()) continue;
    RunUntil([&] { return !device_->session().is_open(); });
    quiet = 0;
    if (camera_.bodies.size() > 200) {
      ADD_FAILURE() << "the requests do not end";
      break;
    }
  }
  return std::exchange(camera_.bodies, {});
}

Bodies DeviceFixture::SettleAfter(std::chrono::seconds time) {
  clock_.Step(time);
  return Settle();
}

namespace {

std::string PrintChild(const TiXmlElement& parent) {
  XmlDocument document;
  document.InsertEndChild(*parent.FirstChild());
  std::string text = document.PrintCompact();
  std::replace(text.begin(), text.end(), '"', '\'');
  return text;
}

}  // namespace

std::string DeviceFixture::Description(bool for_file) {
  TiXmlElement devices("Devices");
  device_->AddDeviceElements(devices);
  if (for_file) device_->AddUnreportedSettings(*devices.FirstChildElement());
  return PrintChild(devices);
}

std::string DeviceFixture::AnalyticsDescription() {
  TiXmlElement analytics("Analytics");
  device_->AddAnalyticsElements(analytics);
  return PrintChild(analytics);
}

}  // namespace tolvik::test
