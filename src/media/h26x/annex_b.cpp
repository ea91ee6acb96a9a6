#include "media/h26x/annex_b.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tolvik {
namespace {

// Both lengths of start code end in these bytes.
constexpr std::string_view kStartCodeEnd("\0\0\1", 3);

ByteView WithoutTrailingZeros(ByteView bytes) {
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t b) { return b != 0; });
  return bytes.first(static_cast<size_t>(bytes.rend() - last));
}

// A byte above 1 can be no part of a start code that begins at most two bytes before it, so the
// search may step past it (the step of a Boyer-Moore search for a pattern of three bytes).
size_t FindStartCodePrefixByteByByte(const uint8_t* bytes, size_t from, size_t size) {
  for (size_t at = from; at + kStartCodeEnd.size() <= size;) {
    if (bytes[at + 2] > 1) {
      at += 3;
    } else if (bytes[at + 2] == 1 && bytes[at + 1] == 0 && bytes[at] == 0) {
      return at;
    } else {
      ++at;
    }
  }
  return size;
}

// A start code begins with two zero bytes, which emulation prevention makes rare in what cameras
// send, so most blocks are passed over on the test for them alone: each byte is compared with its
// neighbour, a vector at a time, and single zero bytes, which are common, cost nothing. A block
// with a pair is searched byte by byte. The test of a block reads one byte past it, the second of
// a pair that begins at its last byte.
constexpr size_t kBlock = 128;
// The widths of vector that every processor of the platform has, and that most of today's have.
using Vector16 = uint8_t __attribute__((vector_size(16)));
using Vector32 = uint8_t __attribute__((vector_size(32)));

// A byte and the next are both zero where their OR is, and the least OR of the block tells.
template <typename Vector>
[[gnu::always_inline]] inline void LoadBoth(const uint8_t* bytes, Vector& both) {
  Vector next;
  std::memcpy(&both, bytes, sizeof both);
  std::memcpy(&next, bytes + 1, sizeof next);
  both |= next;
}

template <typename Vector>
[[gnu::always_inline]] inline bool BlockHasPair(const uint8_t* block) {
  Vector least;
  LoadBoth(block, least);
#pragma GCC unroll 8
  for (size_t lane = sizeof(Vector); lane < kBlock; lane += sizeof(Vector)) {
    Vector both;
    LoadBoth(block + lane, both);
    least = least < both ? least : both;
  }
  const Vector pairs = reinterpret_cast<Vector>(least == 0);
  std::array<uint64_t, sizeof(Vector) / sizeof(uint64_t)> words{};
  std::memcpy(words.data(), &pairs, sizeof pairs);
  uint64_t any = 0;
  for (const uint64_t word : words) any |= word;
  return any != 0;
}

template <typename Vector>
[[gnu::always_inline]] inline size_t FindStartCodePrefixInBlocks(const uint8_t* data, size_t size) {
  size_t at = 0;
  for (; at + kBlock < size; at += kBlock) {
    if (!BlockHasPair<Vector>(data + at)) continue;
    const size_t end = std::min(size, at + kBlock + kStartCodeEnd.size() - 1);
    if (const size_t found = FindStartCodePrefixByteByByte(data, at, end); found != end) {
      return found;
    }
  }
  return FindStartCodePrefixByteByByte(data, at, size);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] size_t FindStartCodePrefixWithAvx2(const uint8_t* data, size_t size) {
  return FindStartCodePrefixInBlocks<Vector32>(data, size);
}
#endif

}  // namespace

size_t FindStartCodePrefix(ByteView bytes) {
#if defined(__x86_64__)
  static const bool kHasAvx2 = __builtin_cpu_supports("avx2");
  if (kHasAvx2) return FindStartCodePrefixWithAvx2(bytes.data(), bytes.size());
#endif
  return FindStartCodePrefixInNarrowVectors(bytes);
}

size_t FindStartCodePrefixInNarrowVectors(ByteView bytes) {
  return FindStartCodePrefixInBlocks<Vector16>(bytes.data(), bytes.size());
}

size_t FindLastStartCodePrefix(ByteView bytes) {
  return std::min(AsText(bytes).rfind(kStartCodeEnd), bytes.size());
}

bool EndsWithStartCode(ByteView bytes) { return AsText(bytes).ends_with(kStartCodeEnd); }

ByteView NalUnitSplitter::Next() {
  while (!rest_.empty()) {
    const size_t end = FindStartCodePrefix(rest_);
    const ByteView unit = WithoutTrailingZeros(rest_.first(end));
    rest_ = end == rest_.size() ? ByteView() : rest_.subspan(end + kStartCodeEnd.size());
    if (!unit.empty()) return unit;
  }
  return {};
}

}  // namespace tolvik
