// One packet of talk-back audio as the camera's audio-out port takes it: a header of 64 bytes, then
// G.711 samples.
#pragma once

#include <cstdint>
#include <vector>

#include "util/bytes.h"

namespace tolvik {

class PayloadData {
 public:
  // `samples` are mu-law, and are converted for a camera whose `audio_format` is A-law. For one
  // with neither law the packet is a header that announces no samples.
  void Set(ByteView samples, uint32_t audio_format, uint32_t sequence);

  ByteView bytes() const { return bytes_; }
  // Not sent.
  uint32_t sequence() const { return sequence_; }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t sequence_ = 0;
};

}  // namespace tolvik
