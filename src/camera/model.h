// What a camera says about itself.
#pragma once

#include <string>

namespace tolvik {

enum class Family {
  kZidIzo,  // "ZID-IZO"
  kVozOza,  // "VOZ-OZA": has no hue and no privacy mask, and takes resolutions in pixels
};

struct CameraModel {
  std::string name;
  std::string oem_brand;  // the host may set it, too
  std::string mac_address;
  std::string firmware;
  std::string video_standard = "NTSC";
  Family family = Family::kZidIzo;
};

}  // namespace tolvik
