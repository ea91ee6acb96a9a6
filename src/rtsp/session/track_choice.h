// Which tracks of a session description are of use, and which video track a stream address names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvik {

// A session sets up at most one track of each kind.
enum class TrackKind { kVideo, kAudio, kMetadata, kBackchannel };
inline constexpr size_t kTrackKindCount = 4;

std::optional<TrackKind> TrackKindOfMedium(std::string_view medium);
bool IsSupportedCodec(TrackKind kind, std::string_view codec);

// A number that is not above 0, or an empty text, is not set.
struct VideoTrackWish {
  int stream_index = 0;  // counted from 1 among the video tracks with a supported codec
  int track_number = 0;  // the control path "track<number>"
  std::string track_id;  // a control path with "trackID=<id>"
};

// Empty when the wish is for another track. Otherwise the reason, for the log; there is none to
// give when nothing was wished, and any track will do.
std::optional<std::string> MatchVideoTrack(const VideoTrackWish& wish, size_t stream_index,
                                           std::string_view control_path);

}  // namespace tolvik
