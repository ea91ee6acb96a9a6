// The pictures of an H.264 or H.265 clip, as a camera would send them, and the records that come
// of them, as a decoder takes them.
#pragma once

#include <vector>

#include "media/rig.h"
#include "support/ffmpeg.h"
#include "support/recording_host.h"

namespace tolvik::test {

using Picture = std::vector<Bytes>;  // its NAL units, without start codes

inline bool IsH264(VideoCodec codec) { return codec == VideoCodec::kH264; }
inline unsigned NalType(VideoCodec codec, const Bytes& unit) {
  return IsH264(codec) ? unit[0] & 0x1F : unit[0] >> 1 & 0x3F;
}
inline bool IsSlice(VideoCodec codec, const Bytes& unit) {
  const unsigned type = NalType(codec, unit);
  return IsH264(codec) ? type == 1 || type == 5 : type < 32;
}
// first_mb_in_slice 0, or first_slice_segment_in_pic_flag.
inline bool StartsPicture(VideoCodec codec, const Bytes& unit) {
  return IsSlice(codec, unit) && (IsH264(codec) ? unit[1] & 0x80 : unit[2] & 0x80);
}
inline bool IsParameterSet(VideoCodec codec, const Bytes& unit) {
  const unsigned type = NalType(codec, unit);
  return IsH264(codec) ? type == 7 || type == 8 : type >= 32 && type <= 34;
}

// Units ahead of a picture's first slice belong to it.
inline std::vector<Picture> SplitPictures(VideoCodec codec, ByteView stream) {
  std::vector<Picture> pictures;
  Picture ahead;
  for (Bytes& unit : SplitNalUnits(stream)) {
    if (StartsPicture(codec, unit)) {
      pictures.push_back(std::move(ahead));
      ahead.clear();
    }
    (IsSlice(codec, unit) && !pictures.empty() ? pictures.back() : ahead).push_back(unit);
  }
  return pictures;
}

// The records joined, each behind an access-unit delimiter, which keeps them apart for the decoder
// as a container would.
inline Bytes Delimited(VideoCodec codec, const std::vector<Frame>& records) {
  const Bytes delimiter =
      IsH264(codec) ? Bytes{0, 0, 0, 1, 0x09, 0xF0} : Bytes{0, 0, 0, 1, 0x46, 1, 0x50};
  Bytes stream;
  for (const Frame& record : records) stream = Join({stream, delimiter, record.data});
  return stream;
}

}  // namespace tolvik::test
