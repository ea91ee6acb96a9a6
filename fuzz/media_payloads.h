// Feeds a packet handler a sequence of payloads.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "media/packet_handler.h"
#include "util/bytes.h"

namespace tolvik::fuzz {

// It grows to exactly what is asked for, so the sanitizer sees a step past the end of a payload.
inline MediaBuffer TightBuffer(size_t maximum_size) {
  return {"fuzz", 0, maximum_size, MediaBuffer::GrowthIncrement{0}};
}

// Payloads are separated by a mark, which unlike a length survives insertions and removals.
inline std::string_view TakePayload(std::string_view& rest) {
  constexpr std::string_view kMark = "|||";
  const std::string_view payload = rest.substr(0, rest.find(kMark));
  rest.remove_prefix(std::min(rest.size(), payload.size() + kMark.size()));
  return payload;
}

// Returns what the handler produced.
inline std::string_view Feed(MediaSessionPacketHandler& handler, MediaBuffer& buffer,
                             std::string_view payload, uint64_t timestamp = 0) {
  buffer.Release();
  const std::span<uint8_t> room = buffer.GetBuffer(payload.size());
  std::copy_n(payload.begin(), room.size(), room.begin());
  const size_t produced = handler.Process(room.size(), timestamp);
  if (produced > buffer.Capacity()) std::abort();
  return AsText({buffer.Data(), produced});
}

}  // namespace tolvik::fuzz
