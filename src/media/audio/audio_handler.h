// What the handlers of all audio codecs have in common.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "media/packet_handler.h"

namespace tolvik {

// Of what a handler delivers, under the host's numbers.
enum class AudioEncoding : uint32_t { kMuLaw = 0, kAac = 4, kG726 = 5 };

struct AudioFormat {
  uint32_t bit_rate = 0;  // known for G.726 only
  uint32_t sample_rate = 8000;
  AudioEncoding encoding = AudioEncoding::kMuLaw;
  uint32_t frame_length = 1024;
  uint32_t channels = 1;
};

class AudioMediaSessionPacketHandler : public MediaSessionPacketHandler {
 public:
  size_t Process(size_t size, uint64_t /*timestamp*/) final {
    const std::span<uint8_t> payload = Payload(size);
    return payload.empty() ? 0 : Convert(payload);
  }
  void Reset() final { format_ = {}; }

  const std::string& description() const { return description_; }
  const AudioFormat& format() const { return format_; }

  // A new sample rate counts as a change of format; a new number of channels does not.
  void SetSampleRate(uint32_t sample_rate) { UpdateFormat(format_.sample_rate, sample_rate); }
  void SetChannels(uint32_t channels) { format_.channels = channels; }

 protected:
  AudioMediaSessionPacketHandler(MediaBuffer& output, std::string_view description,
                                 AudioEncoding encoding)
      : MediaSessionPacketHandler(output, CodecType::kAudio),
        description_(description),
        format_{.encoding = encoding} {}

  // `payload` is never empty. Returns the number of bytes to deliver.
  virtual size_t Convert(std::span<uint8_t> payload) = 0;

  void SetBitRate(uint32_t bit_rate) { format_.bit_rate = bit_rate; }
  void SetFrameLength(size_t length) {
    UpdateFormat(format_.frame_length, static_cast<uint32_t>(length));
  }

 private:
  std::string description_;
  AudioFormat format_;
};

}  // namespace tolvik
