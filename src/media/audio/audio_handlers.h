// The handlers that bring each audio codec into the form that the host takes.
#pragma once

#include "media/audio/audio_handler.h"

namespace tolvik {

// Repacks the code words so that the first is in the low bits of a byte instead of the high ones.
class G726AudioPacketHandler : public AudioMediaSessionPacketHandler {
 protected:
  G726AudioPacketHandler(MediaBuffer& output, std::string_view description, unsigned word_bits);

 private:
  size_t Convert(std::span<uint8_t> payload) final;

  unsigned word_bits_;
};

class G726_16AudioPacketHandler final : public G726AudioPacketHandler {
 public:
  explicit G726_16AudioPacketHandler(MediaBuffer& output)
      : G726AudioPacketHandler(output, "Generic G726-16 audio", 2) {}
};

class G726_24AudioPacketHandler final : public G726AudioPacketHandler {
 public:
  explicit G726_24AudioPacketHandler(MediaBuffer& output)
      : G726AudioPacketHandler(output, "G726-24", 3) {}
};

class G726_32AudioPacketHandler final : public G726AudioPacketHandler {
 public:
  explicit G726_32AudioPacketHandler(MediaBuffer& output)
      : G726AudioPacketHandler(output, "G726-32", 4) {}
};

class G726_40AudioPacketHandler final : public G726AudioPacketHandler {
 public:
  explicit G726_40AudioPacketHandler(MediaBuffer& output)
      : G726AudioPacketHandler(output, "G726-40", 5) {}
};

// Encodes 16-bit samples in network byte order as mu-law.
class L16AudioPacketHandler final : public AudioMediaSessionPacketHandler {
 public:
  explicit L16AudioPacketHandler(MediaBuffer& output);

 private:
  size_t Convert(std::span<uint8_t> payload) override;
};

// Passes mu-law on, and turns A-law into it.
class PcmMuLawAudioPacketHandler final : public AudioMediaSessionPacketHandler {
 public:
  PcmMuLawAudioPacketHandler(MediaBuffer& output, bool is_a_law);

 private:
  size_t Convert(std::span<uint8_t> payload) override;

  bool is_a_law_;
};

// Gives each access unit the AU-header section of RFC 3640.
class AACAudioPacketHandler final : public AudioMediaSessionPacketHandler {
 public:
  explicit AACAudioPacketHandler(MediaBuffer& output);

 private:
  size_t Convert(std::span<uint8_t> payload) override;
};

}  // namespace tolvik
