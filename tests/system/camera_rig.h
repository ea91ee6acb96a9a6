// The built library with one simulated camera as its device 1. The library's clock cannot be
// stepped, so it is told to reconnect after one second unless a test says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ffmpeg.h"
#include "support/temp_dir.h"
#include "system/loaded_plugin.h"
#include "tools/camera/camera.h"
#include "tools/camera/live_stream.h"

namespace tolvik::test {

// The `Device` element that names a camera to the plug-in.
std::string DeviceElement(int number, const sim::Camera& camera,
                          const sim::Login& login = sim::Login());

// The frames one after the other, as in a file.
std::vector<uint8_t> Join(const std::vector<Frame>& frames);

// Every wait is true as soon as the thing has happened, and false after a generous limit. A test
// that fails prints the plug-in's log and the camera's requests.
class CameraRig {
 public:
  // The plug-in runs, but does not know the camera yet. Without a stream give it sim::NoStream.
  // Without a reconnect interval the library keeps its own.
  explicit CameraRig(
      const sim::CameraOptions& options = {},
      std::unique_ptr<sim::StreamSource> stream = std::make_unique<sim::LiveStream>(),
      std::optional<int> seconds_per_connect = 1);
  ~CameraRig();

  sim::Camera& camera() { return camera_; }
  LoadedPlugin& plugin() { return *plugin_; }

  void AddCamera(const sim::Login& login = sim::Login());
  // Adds the camera, waits until it streams steadily and forgets the requests that led there.
  bool BringUp();
  // Unloads the library and loads it again, with the file that it saved and no records.
  void RestartPlugin();

  // Both take the children of the `Device` element.
  void Configure(const std::string& children, const std::string& attributes = "");
  void Command(const std::string& children);

  // In the latest Devices document. Empty when there is none.
  std::string Devices() const;
  bool WaitForDevices(std::string_view part) const;
  // In any record since the last Clear.
  bool WaitForEvent(std::string_view part, size_t count = 1) const;
  bool WaitForLog(std::string_view part, size_t count = 1) const;
  // For so many more frames than there are now.
  bool WaitForVideo(size_t frames = 3) const;
  // Waits for that many requests, and gives and forgets the bodies of all that there are by then.
  std::vector<std::string> TakeRequests(size_t count);

  // Decodes the next few frames, from a key frame on.
  DecodedVideo DecodeNextVideo(VideoCodec codec) const;

 private:
  const TempWorkingDir directory_;
  const std::optional<int> seconds_per_connect_;
  sim::Camera camera_;
  std::optional<LoadedPlugin> plugin_;
};

}  // namespace tolvik::test
