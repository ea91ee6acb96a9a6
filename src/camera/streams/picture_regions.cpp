#include "camera/streams/picture_regions.h"

#include <algorithm>
#include <cstdint>

#include "util/numbers.h"

namespace tolvik {
namespace {

int ToCameraUnits(int pixels, int picture_size) {
  return std::min(SaturateToInt(int64_t{pixels} * kMaxCameraUnit / picture_size), kMaxCameraUnit);
}

int CutAtEdge(int start, int length) {
  return int64_t{start} + length > kMaxCameraUnit ? kMaxCameraUnit - start : length;
}

}  // namespace

void MaskWindow::Get(int& x_out, int& y_out, int& width_out, int& height_out) const {
  x_out = x;
  y_out = y;
  width_out = width;
  height_out = height;
}

void MaskWindow::Set(int new_x, int new_y, int new_width, int new_height) {
  *this = {new_x, new_y, new_width, new_height};
}

std::optional<MaskWindow> ScaleToCameraUnits(const MaskWindow& pixels, int picture_width,
                                             int picture_height) {
  if (picture_width <= 0 || picture_height <= 0) return std::nullopt;
  const int x = ToCameraUnits(pixels.x, picture_width);
  const int y = ToCameraUnits(pixels.y, picture_height);
  return MaskWindow{x, y, CutAtEdge(x, ToCameraUnits(pixels.width, picture_width)),
                    CutAtEdge(y, ToCameraUnits(pixels.height, picture_height))};
}

}  // namespace tolvik
