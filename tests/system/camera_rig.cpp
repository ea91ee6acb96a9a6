/*
 * Runs the loaded plug-in against a simulated camera and turns what the plug-in reports into
 * conditions that a test can wait for. Configuration and commands go in as XML through plugin_,
 * and the replies gather in Records, which the Wait methods search and Snapshot copies out. The
 * requests that the plug-in makes are read from camera_, which keeps running when RestartPlugin
 * replaces the plug-in.
 */
#include "system/camera_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "support/loopback.h"
#include "support/replay/camera_fleet.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

constexpr uint8_t kKeyFrame = 1;

std::string LatestDevices(const Records& records) {
  return records.configuration.empty() ? "" : records.configuration.back();
}

}  // namespace

std::string DeviceElement(int number, const sim::Camera& camera, const sim::Login& login) {
  return CameraElement(number, camera.http_port(), login);
}

std::vector<uint8_t> Join(const std::vector<Frame>& frames) {
  std::vector<uint8_t> bytes;
  for (const Frame& frame : frames) bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
  return bytes;
}

CameraRig::CameraRig(const sim::CameraOptions& options, std::unique_ptr<sim::StreamSource> stream,
                     std::optional<int> seconds_per_connect)
    : seconds_per_connect_(seconds_per_connect), camera_(options, std::move(stream)) {
  // The first load takes the same path as a later restart, so both apply seconds_per_connect_.
  RestartPlugin();
}

CameraRig::~CameraRig() {
  // The members still live while this body runs, so the plug-in and the camera can be asked what
  // happened.
  if (!testing::Test::HasFailure()) return;
  const Records records = plugin_->Snapshot();
  for (const LogLine& line : records.log) std::cerr << "log: " << Trim(line.text) << '\n';
  for (const std::string& event : records.events) std::cerr << "event: " << event << '\n';
  for (const std::string& body : camera_.RequestBodies()) std::cerr << "request: " << body << '\n';
  std::cerr << "devices: " << LatestDevices(records) << '\n';
}

void CameraRig::AddCamera(const sim::Login& login) {
  plugin_->Configure(DevicesDocument(DeviceElement(1, camera_, login)));
}

bool CameraRig::BringUp() {
  AddCamera();
  // More than the one frame that can come before the plug-in reconnects for the format it learnt.
  if (!WaitForVideo(3)) return false;
  // Otherwise a later TakeRequests would count the requests of the start-up towards its own.
  camera_.TakeRequests();
  return true;
}

void CameraRig::RestartPlugin() {
  // emplace destroys the old plug-in before it builds the new one, so the two do not overlap.
  plugin_.emplace();
  if (seconds_per_connect_) {
    plugin_->Configure(
        GlobalsDocument("SecondsPerConnect=\"" + std::to_string(*seconds_per_connect_) + "\""));
  }
}

void CameraRig::Configure(const std::string& children, const std::string& attributes) {
  // Both strings are pasted in unescaped, so they must be well-formed XML: attributes inside the
  // opening tag, children after it.
  plugin_->Configure(
      DevicesDocument(R"(<Device Number="1" )" + attributes + ">" + children + "</Device>"));
}

void CameraRig::Command(const std::string& children) {
  plugin_->Command(R"(<Ostra><Devices ID="3538944"><Device Number="1">)" + children +
                   "</Device></Devices></Ostra>");
}

std::string CameraRig::Devices() const { return LatestDevices(plugin_->Snapshot()); }

bool CameraRig::WaitForDevices(std::string_view part) const {
  // Only the newest document is searched, so a part that stood in an earlier one alone does not
  // count.
  return plugin_->WaitFor([&](const Records& all) { return Contains(LatestDevices(all), part); });
}

bool CameraRig::WaitForEvent(std::string_view part, size_t count) const {
  // Events from before the call count too: to wait for a second one, pass 2 and not 1.
  return plugin_->WaitFor([&](const Records& all) { return all.CountEvents(part) >= count; });
}

bool CameraRig::WaitForLog(std::string_view part, size_t count) const {
  return plugin_->WaitFor([&](const Records& all) { return all.CountLogged(part) >= count; });
}

bool CameraRig::WaitForVideo(size_t frames) const {
  // With 10 frames there already and 3 asked for, this waits for 13.
  const size_t wanted = plugin_->Snapshot().video.size() + frames;
  return plugin_->WaitFor([&](const Records& all) { return all.video.size() >= wanted; });
}

std::vector<std::string> CameraRig::TakeRequests(size_t count) {
  // The result of the wait is dropped, so after a time-out fewer than count bodies come back. The
  // caller must check the size.
  WaitUntil([&] { return camera_.Requests().size() >= count; });
  std::vector<std::string> bodies;
  for (const sim::CgiRequest& request : camera_.TakeRequests()) bodies.push_back(request.body);
  return bodies;
}

DecodedVideo CameraRig::DecodeNextVideo(VideoCodec codec) const {
  // Frames up to here are passed over. The records must not be cleared during the wait, or begin()
  // + seen would lie past the end.
  const size_t seen = plugin_->Snapshot().video.size();
  std::vector<Frame> frames;
  plugin_->WaitFor([&](const Records& all) {
    const auto is_key = [](const Frame& frame) { return frame.type == kKeyFrame; };
    // Decoding can start only at a key frame. With 10 frames seen and the next key frame at index
    // 12, the wait ends at 15 frames in all. Until a key frame comes, the list is empty.
    frames.assign(std::find_if(all.video.begin() + seen, all.video.end(), is_key), all.video.end());
    return frames.size() >= 3;
  });
  // After a time-out this decodes what there is, perhaps nothing.
  return DecodeVideo(codec, Join(frames));
}

}  // namespace tolvik::test
