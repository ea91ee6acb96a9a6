#include "media/h26x/annex_b.h"

#include <algorithm>
#include <bit>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

}  // namespace

// A start code begins with two zero bytes, which emulation prevention makes rare in what cameras
// send, so most blocks of 64 bytes are passed over on the test for them alone: each byte is
// compared with its neighbour, sixteen at a time. Where a pair stands, the block is searched byte
// by byte. Single zero bytes, which are common, cost nothing.
size_t FindStartCodePrefix(ByteView bytes) {
  const uint8_t* const data = bytes.data();
  const size_t size = bytes.size();
  size_t at = 0;
#if defined(__SSE2__)
  constexpr size_t kBlock = 64;
  constexpr size_t kLane = 16;
  const __m128i zero = _mm_setzero_si128();
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the loads take any address
  const auto load = [](const uint8_t* from) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  };
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  // Each block reads one byte past its end, the second of a pair that begins at its last byte.
  for (; at + kBlock < size; at += kBlock) {
    __m128i pairs = zero;
    for (size_t lane = at; lane < at + kBlock; lane += kLane) {
      const __m128i both = _mm_or_si128(load(data + lane), load(data + lane + 1));
      pairs = _mm_or_si128(pairs, _mm_cmpeq_epi8(both, zero));
    }
    if (_mm_movemask_epi8(pairs) == 0) continue;
    const size_t end = std::min(size, at + kBlock + kStartCodeEnd.size() - 1);
    if (const size_t found = FindStartCodePrefixByteByByte(data, at, end); found != end) {
      return found;
    }
  }
#endif
  return FindStartCodePrefixByteByByte(data, at, size);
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
