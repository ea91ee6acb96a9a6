// Plays the part of the RTSP session for a packet handler, and writes headers bit by bit.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "media/video/video_handler.h"
#include "util/bytes.h"

namespace tolvik::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

inline Bytes AnnexB(const std::vector<Bytes>& units) {
  std::vector<Bytes> parts;
  for (const Bytes& unit : units) parts.push_back(Join({{0, 0, 0, 1}, unit}));
  return Join(parts);
}

inline Bytes First(const Bytes& bytes, size_t count) {
  return {bytes.begin(), bytes.begin() + count};
}

inline Bytes Held(const MediaBuffer& buffer, size_t count) {
  return {buffer.Data(), buffer.Data() + count};
}

// Returns the size of what the handler produced.
inline size_t Receive(MediaSessionPacketHandler& handler, MediaBuffer& buffer, ByteView payload,
                      uint64_t timestamp = 0) {
  std::copy(payload.begin(), payload.end(), buffer.Reserve(payload.size()));
  return handler.Process(payload.size(), timestamp);
}

// The same for a video payload that came with an RTP time stamp.
inline size_t Receive(VideoMediaSessionPacketHandler& handler, MediaBuffer& buffer,
                      ByteView payload, uint64_t timestamp, std::optional<uint32_t> rtp_timestamp) {
  if (!rtp_timestamp)
    return Receive(static_cast<MediaSessionPacketHandler&>(handler), buffer, payload, timestamp);
  std::copy(payload.begin(), payload.end(), buffer.Reserve(payload.size()));
  return handler.Process(payload.size(), timestamp, *rtp_timestamp);
}

// What the session would hand to the host.
struct Recording {
  std::vector<Bytes> frames;
  std::string types;  // a letter for each
  std::vector<uint64_t> timestamps;
  std::vector<uint64_t> tags;
};

template <typename Handler>
struct VideoRig {
  // Returns what the handler produced first, ready or not; takes the further frames too.
  Bytes Feed(const Bytes& payload, uint64_t timestamp = 0,
             std::optional<uint32_t> rtp_timestamp = std::nullopt) {
    size_t size = Receive(handler, video, payload, timestamp, rtp_timestamp);
    const Bytes first = Held(video, size);
    for (; size != 0; size = handler.ProduceNextFrame()) {
      if (!handler.ready()) continue;
      delivered.frames.push_back(Held(video, size));
      delivered.types += "-IPBS"[static_cast<int>(handler.GetFrameType())];
      delivered.timestamps.push_back(handler.GetTimestamp());
      delivered.tags.push_back(handler.GetFrameTag());
    }
    return first;
  }

  void FeedAll(const std::vector<Bytes>& payloads) {
    for (const Bytes& payload : payloads) Feed(payload);
  }

  // As in "176x144@25".
  std::string Format() const {
    return std::to_string(handler.width()) + "x" + std::to_string(handler.height()) + "@" +
           std::to_string(handler.frame_rate());
  }

  Handler MakeHandler() {
    if constexpr (requires { Handler(video, &user_data); }) {
      return Handler(video, &user_data);
    } else {
      return Handler(video);
    }
  }

  // The video buffer starts empty, so that it grows, and moves, under the handler.
  MediaBuffer video{"video", 0, 0x400000, MediaBuffer::GrowthIncrement{0}};
  MediaBuffer user_data{"user data", 8, 16, MediaBuffer::GrowthIncrement{0}};
  Handler handler = MakeHandler();
  Recording delivered;
};

class BitWriter {
 public:
  BitWriter& U(unsigned count, uint64_t value) {
    while (count-- > 0) bits_.push_back(count < 64 && value >> count & 1);
    return *this;
  }
  BitWriter& Flags(std::initializer_list<int> flags) {
    for (const int flag : flags) U(1, flag);
    return *this;
  }
  BitWriter& Ue(std::initializer_list<uint64_t> values) {
    for (const uint64_t value : values) U(2 * std::bit_width(value + 1) - 1, value + 1);
    return *this;
  }
  BitWriter& Se(int64_t value) {
    return Ue({static_cast<uint64_t>(value > 0 ? 2 * value - 1 : -2 * value)});
  }

  // Padded with zeros.
  Bytes Plain() const {
    Bytes bytes((bits_.size() + 7) / 8);
    for (size_t i = 0; i < bits_.size(); ++i) bytes[i / 8] |= bits_[i] << (7 - i % 8);
    return bytes;
  }

  // With a stop bit and emulation prevention.
  Bytes Nal() const {
    Bytes unit;
    int zeros = 0;
    for (const uint8_t byte : BitWriter(*this).U(1, 1).Plain()) {
      if (zeros == 2 && byte <= 3) {
        unit.push_back(3);
        zeros = 0;
      }
      unit.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
  }

 private:
  std::vector<bool> bits_;
};

}  // namespace tolvik::test
