// Takes every record that the plug-in sends, and shows it.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tolvik/plugin.h"
#include "tools/host/options.h"
#include "tools/host/streams.h"
#include "tools/host/wording.h"

namespace tolvik::testbench {

// What the plug-in proposes for a new camera.
struct CameraDefaults {
  std::string user;
  std::string password;
  std::string port;
};

// Every operation may be called from any thread.
class Monitor {
 public:
  explicit Monitor(const Options& options)
      : log_level_(options.log_level), streams_(options.record_folder) {}

  void Take(const HostEventRecord& record);

  // Known once the plug-in is open.
  CameraDefaults defaults() const;

  // As in Streams.
  void PrintStatus();
  void Finish();

 private:
  struct Camera {
    std::vector<std::string> description;
    RuleNames rules;
  };

  void TakeDocument(const HostEventRecord& record);
  void TakeDevices(const TiXmlElement& devices, const TiXmlElement* analytics);
  void TakeEvents(const TiXmlElement& section);

  const LogLevel log_level_;
  mutable std::mutex mutex_;
  CameraDefaults defaults_;
  std::map<int, Camera> cameras_;
  Streams streams_;
};

}  // namespace tolvik::testbench
