// Byte streams in the form of ITU-T H.264 and H.265 Annex B, in which each NAL unit follows a start
// code of three bytes (00 00 01) or four (00 00 00 01).
#pragma once

#include <cstddef>

#include "util/bytes.h"

namespace tolvik {

// Where the first 00 00 01 in `bytes` begins, or their size when there is none. Every payload of a
// stream is searched, so this costs about one pass over its bytes: it stops at no single zero byte.
size_t FindStartCodePrefix(ByteView bytes);
// The same in the narrower vectors that every processor of the platform has, which the search
// takes where it has no wider ones.
size_t FindStartCodePrefixInNarrowVectors(ByteView bytes);
// Where the last begins, or the size.
size_t FindLastStartCodePrefix(ByteView bytes);

// Whether a start code stands anywhere in `bytes`, or at their end.
inline bool HoldsStartCode(ByteView bytes) { return FindStartCodePrefix(bytes) != bytes.size(); }
bool EndsWithStartCode(ByteView bytes);

// Takes the NAL units out of such a stream one by one, where they lie. No NAL unit holds 00 00 01
// (emulation prevention sees to that, H.264 7.4.1), so wherever it stands a unit ends. What comes
// before the first start code is a unit too. Zero bytes at the end of a unit are the first byte of
// a four-byte start code or trailing_zero_8bits, and are left out; units that have nothing else are
// skipped.
class NalUnitSplitter {
 public:
  explicit NalUnitSplitter(ByteView bytes) : rest_(bytes) {}

  // Empty after the last.
  ByteView Next();
  // What follows the unit last taken, from the first byte of the next.
  ByteView rest() const { return rest_; }

 private:
  ByteView rest_;
};

}  // namespace tolvik
