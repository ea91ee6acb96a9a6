// Rectangles on a camera's picture. The camera measures them from 0 to 9,999 in both directions,
// whatever the picture's size.
#pragma once

#include <optional>
#include <string>

namespace tolvik {

inline constexpr int kMaxCameraUnit = 9999;

// The privacy mask.
struct MaskWindow {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  void Get(int& x_out, int& y_out, int& width_out, int& height_out) const;
  void Set(int new_x, int new_y, int new_width, int new_height);

  bool operator==(const MaskWindow&) const = default;
};

// From the pixels of a picture of the given size to camera units, cut at the right and the bottom
// edge. Empty when that size is not positive.
std::optional<MaskWindow> ScaleToCameraUnits(const MaskWindow& pixels, int picture_width,
                                             int picture_height);

// An area in which the camera looks for motion.
struct MotionZone {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  std::string name;
  int sensitivity = 0;  // this and the next on the camera's scale of 0 to 255
  int object_size = 0;
  bool enabled = false;
  int index = 0;
};

}  // namespace tolvik
