// What the host has configured for PTZ. It lives in the plug-in only: the camera stores the
// positions of presets, but knows nothing of their names or of the tour.
#pragma once

#include <array>
#include <map>
#include <string>

#include "util/xml.h"

namespace tolvik {

struct PtzTour {
  static constexpr int kPositions = 64;

  std::array<int, kPositions> presets{};  // 0 at an empty position
  bool enabled = false;
  int dwell_seconds = 10;
  // How long after any other move the tour, or a repeated alarm preset, leaves the camera alone.
  int idle_seconds = 10;
};

struct PtzSettings {
  bool enabled = true;
  std::map<int, std::string> preset_names;
  PtzTour tour;

  // Reads the host's PTZ element and tells whether it held a setting.
  bool Apply(const TiXmlElement& ptz);
  // Fills a PTZ element so that Apply reads the same settings from it.
  void Describe(TiXmlElement& ptz) const;
};

}  // namespace tolvik
