// The buffers of a session, and the packet handler for each codec.
#pragma once

#include <cstddef>
#include <memory>

#include "media/buffers/media_buffer.h"
#include "media/packet_handler.h"
#include "transport/session/media_subsession.h"

namespace tolvik {

struct MediaBuffers {
  static constexpr size_t kInitialAudioSize = 1024;
  static constexpr size_t kInitialMetadataSize = 4096;
  static constexpr MediaBuffer::GrowthFactor kGrowth{1.05F};

  void Release();

  MediaBuffer video{"   Video Buffer", 256 << 10, 4 << 20, kGrowth};
  MediaBuffer audio{"   Audio Buffer", kInitialAudioSize, 64 << 10, kGrowth};
  MediaBuffer metadata{"Metadata Buffer", kInitialMetadataSize, 64 << 10, kGrowth};
  MediaBuffer user_data{"Userdata Buffer", 256, 64 << 10, MediaBuffer::GrowthIncrement{256}};
};

// By the name of the codec alone, primed with the parameter sets of the session description. Null
// for a codec that is not supported.
std::unique_ptr<MediaSessionPacketHandler> MakePacketHandler(
    const transport::TransportMediaSubsession& subsession, MediaBuffers& buffers);

}  // namespace tolvik
