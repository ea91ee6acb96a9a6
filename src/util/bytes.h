// Views of raw bytes, a reader that cannot run past their end, and a writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tolvik {

using ByteView = std::span<const uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Reading past the end gives zeros or an empty view and clears ok() for good, so a parser reads a
// whole header and checks once. Numbers are in network byte order unless the name says otherwise.
class ByteReader {
 public:
  explicit ByteReader(ByteView bytes) : rest_(bytes) {}

  bool ok() const { return ok_; }
  bool empty() const { return rest_.empty(); }
  ByteView rest() const { return rest_; }

  ByteView Take(size_t count) {
    if (count > rest_.size()) {
      ok_ = false;
      rest_ = {};
      return {};
    }
    const ByteView taken = rest_.first(count);
    rest_ = rest_.subspan(count);
    return taken;
  }
  void Skip(size_t count) { Take(count); }

  uint8_t U8() { return static_cast<uint8_t>(BigEndian(1)); }
  uint16_t U16() { return static_cast<uint16_t>(BigEndian(2)); }
  uint32_t U24() { return BigEndian(3); }
  uint32_t U32() { return BigEndian(4); }
  uint32_t U32LittleEndian() { return __builtin_bswap32(U32()); }

 private:
  uint32_t BigEndian(size_t width) {
    uint32_t value = 0;
    for (const uint8_t byte : Take(width)) value = value << 8 | byte;
    return value;
  }

  ByteView rest_;
  bool ok_ = true;
};

// Appends to a vector; numbers in network byte order.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  ByteWriter& Bytes(ByteView bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  ByteWriter& U8(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  ByteWriter& U16(uint16_t value) { return U8(value >> 8).U8(value & 0xFF); }
  ByteWriter& U24(uint32_t value) { return U8(value >> 16 & 0xFF).U16(value & 0xFFFF); }
  ByteWriter& U32(uint32_t value) { return U16(value >> 16).U16(value & 0xFFFF); }
  ByteWriter& U32LittleEndian(uint32_t value) { return U32(__builtin_bswap32(value)); }

 private:
  std::vector<uint8_t>& bytes_;
};

}  // namespace tolvik
