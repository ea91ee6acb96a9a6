// Cuts the bytes of an RTSP connection into messages and "$" packets (RFC 2326 section 10.12).
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "util/bytes.h"

namespace tolvik::transport {

inline constexpr size_t kMaxHeaderBlock = 16 * 1024;
inline constexpr size_t kMaxBody = 64 * 1024;

class RtpDeInterleave {
 public:
  // Next never leaves more than this unconsumed.
  static constexpr size_t kMaxLeftOver = kMaxHeaderBlock + kMaxBody;

  enum class Kind {
    kPacket,     // RTP or RTCP, without its four leading bytes
    kMessage,    // one whole answer or request, with its body
    kOversized,  // a message past the limits above; it is skipped like lost bytes
  };
  struct Item {
    Kind kind;
    uint8_t channel = 0;  // of a packet
    ByteView bytes;       // points into the input
  };

  // Removes the next whole item from the front of `input`. When there is none yet, what is left of
  // `input` must be offered again with more bytes behind it.
  std::optional<Item> Next(ByteView& input);

  // The next input does not continue the last one. Bytes are skipped up to an answer, or up to a
  // packet on a known channel that is followed by another item. Next does this by itself when it
  // meets bytes that start no item.
  void Resynchronise() { lost_ = true; }
  void AddChannel(uint8_t channel) { channels_.set(channel); }

 private:
  bool SkipToItem(ByteView& input) const;
  std::optional<Item> TakeMessage(ByteView& input);

  std::bitset<256> channels_;
  bool lost_ = false;
};

}  // namespace tolvik::transport
