// A clip as it goes over an RTSP connection: RTP packets (RFC 6184) on interleaved channel 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/replay/clip.h"

namespace tolvik::test {

inline constexpr int kReplayPayloadType = 96;

// The packets are made once. To send a frame only their numbers and its stamp are filled in.
class PacketisedClip {
 public:
  explicit PacketisedClip(const Clip& clip);

  // Valid until the next call. Advances `sequence`, the number of the next RTP packet.
  std::string_view Frame(FrameStamp stamp, uint16_t& sequence);

 private:
  struct Packets {
    void AddUnit(std::string_view unit, bool ends_picture);
    void Add(const std::string& payload, bool marker);

    std::string bytes;
    std::vector<size_t> headers;  // where each RTP header begins
  };

  std::vector<Packets> pictures_;
};

}  // namespace tolvik::test
