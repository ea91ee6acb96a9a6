#include "media/packet_handler.h"

#include <algorithm>
#include <cstring>

namespace tolvik {

size_t MediaSessionPacketHandler::Prepend(std::span<const uint8_t> prefix, size_t size) {
  const size_t total = prefix.size() + size;
  const std::span<uint8_t> room = output_.GetBuffer(total);
  if (room.size() != total) return 0;
  std::memmove(room.data() + prefix.size(), room.data(), size);
  std::copy(prefix.begin(), prefix.end(), room.begin());
  return total;
}

MetadataPacketHandler::MetadataPacketHandler(MediaBuffer& output)
    : MediaSessionPacketHandler(output, CodecType::kMetadata) {
  SetCodecName("METADATA");
}

}  // namespace tolvik
