#include "media/h265/h265_ref_pic_sets.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tolvik::ipcam {
namespace {

constexpr uint32_t kMaximumSets = 64;
constexpr uint32_t kMaximumPictures = 16;  // the size of the largest decoded picture buffer
constexpr uint32_t kMaximumPocStep = 1 << 15;

int32_t ReadPocStep(H264BitReader& reader) {
  return static_cast<int32_t>(reader.ReadUE(kMaximumPocStep - 1)) + 1;
}

void ParsePictures(H264BitReader& reader, uint32_t count, int direction, H265RefPicSet& set) {
  int32_t delta_poc = 0;
  for (uint32_t i = 0; i < count && reader.ok(); ++i) {
    delta_poc += direction * ReadPocStep(reader);
    set.push_back({delta_poc, reader.ReadBit()});
  }
}

H265RefPicSet ParseExplicitSet(H264BitReader& reader) {
  const uint32_t num_negative_pics = reader.ReadUE(kMaximumPictures);
  const uint32_t num_positive_pics = reader.ReadUE(kMaximumPictures - num_negative_pics);
  H265RefPicSet set;
  ParsePictures(reader, num_negative_pics, -1, set);
  ParsePictures(reader, num_positive_pics, 1, set);
  return set;
}

// The candidates are the pictures of the set before and the picture that it belongs to, all moved
// by one distance. Equations 7-61 and 7-62 come down to sorting those that are kept.
H265RefPicSet ParsePredictedSet(H264BitReader& reader, H265RefPicSet candidates) {
  const int direction = reader.ReadBit() ? -1 : 1;
  const int32_t delta_rps = direction * ReadPocStep(reader);
  candidates.push_back({.delta_poc = 0});

  H265RefPicSet set;
  for (const H265RefPic& candidate : candidates) {
    const H265RefPic picture{candidate.delta_poc + delta_rps, reader.ReadBit()};
    const bool use_delta_flag = picture.used_by_curr_pic || reader.ReadBit();
    if (use_delta_flag && picture.delta_poc != 0) set.push_back(picture);
  }
  std::ranges::sort(set, {}, [](const H265RefPic& picture) {
    return std::pair(picture.delta_poc > 0, std::abs(picture.delta_poc));
  });
  return set;
}

}  // namespace

std::vector<H265RefPicSet> ParseShortTermRefPicSets(H264BitReader& reader) {
  std::vector<H265RefPicSet> sets;
  const uint32_t count = reader.ReadUE(kMaximumSets);
  while (sets.size() < count && reader.ok()) {
    const bool predicted = !sets.empty() && reader.ReadBit();
    sets.push_back(predicted ? ParsePredictedSet(reader, sets.back()) : ParseExplicitSet(reader));
  }
  return sets;
}

}  // namespace tolvik::ipcam
