// Between the camera's words for a resolution and sizes in pixels.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/model.h"

namespace tolvik {

struct PixelSize {
  int width = 0;
  int height = 0;

  bool operator==(const PixelSize&) const = default;
};

struct ResolutionList {
  std::vector<std::string> sizes;  // such as "1280x720", in the camera's order
  bool named = false;              // whether the last item was a name such as "4cif"
  PixelSize largest_named{1, 1};
};

// Reads a capability value such as "s_select|cif,640x480". Empty when it offers no selection.
std::optional<ResolutionList> ParseResolutionList(std::string_view value, const CameraModel& model,
                                                  int codec_type);

// The size of the camera's current resolution, -1 x -1 when it is unknown. `named` is that of the
// camera's resolution list. Empty when a camera that reports sizes reports nothing.
std::optional<PixelSize> GetResolutionSize(std::string_view name, const CameraModel& model,
                                           int codec_type, bool named);

// Empty when the camera has no word for the size.
std::optional<std::string> GetResolutionName(PixelSize size, const CameraModel& model,
                                             int codec_type);

}  // namespace tolvik
