// An H.264 clip that is replayed without end, and the stamp that tells its frames apart.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/bytes.h"

namespace tolvik::test {

inline constexpr int kReplayFrameRate = 25;
inline constexpr std::chrono::microseconds kReplayFrameTime{1'000'000 / kReplayFrameRate};

// Every frame ends in a stamp, as text behind its slice data: a filler unit would not reach
// the host, and a CABAC decoder never reads that far.
struct FrameStamp {
  static constexpr size_t kSize = 16;

  uint32_t camera;
  uint32_t number;  // counts the camera's frames, whether or not anybody watches

  void Write(char* destination) const;
  // Empty when the frame ends in something else.
  static std::optional<FrameStamp> Read(std::string_view frame);
};

class Clip {
 public:
  struct Picture {
    bool key = false;
    std::vector<std::string> units;  // a key picture's parameter sets, then the one slice
    std::string annex_b;             // the same as a host must get it, less the stamp
  };

  // Throws unless the stream begins with a key picture.
  explicit Clip(ByteView annex_b);

  const std::vector<Picture>& pictures() const { return pictures_; }
  const Picture& picture(uint32_t frame_number) const {
    return pictures_[frame_number % pictures_.size()];
  }

 private:
  std::vector<Picture> pictures_;
};

// Small and quick to make, with five key frames a second.
Clip MakeSmallClip();

}  // namespace tolvik::test
