/*
 * Sorts the tracks of a session description by kind, tells which codecs are supported, and matches
 * video tracks against the wish in a stream address. The functions keep no state; the caller
 * counts the tracks and passes the position in. Names are compared exactly, with case.
 */
#include "rtsp/session/track_choice.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "util/text.h"

namespace tolvik {
namespace {

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// A medium without a kind gives no value, and the setup walk passes over it.
std::optional<TrackKind> TrackKindOfMedium(std::string_view medium) {
  if (medium == "video") return TrackKind::kVideo;
  if (medium == "audio") return TrackKind::kAudio;
  if (medium == "metadata" || medium == "application") return TrackKind::kMetadata;
  if (medium == "audio_sendonly") return TrackKind::kBackchannel;
  return std::nullopt;
}

bool IsSupportedCodec(TrackKind kind, std::string_view codec) {
  switch (kind) {
    case TrackKind::kVideo:
      return IsOneOf(codec, {"H264", "H265", "MP4V-ES", "JPEG"});
    case TrackKind::kAudio:
    case TrackKind::kBackchannel:
      return IsOneOf(codec, {"G726-32", "L16", "PCMU", "PCMA", "MPEG4-GENERIC"});
    case TrackKind::kMetadata:
      return IsOneOf(codec, {"METADATA", "VND.ONVIF.METADATA"});
  }
  return false;
}

// A matching stream index wins at once. Otherwise the track number is tried, and the track id just
// when no number is set. With index 2 and number 5, both the second stream and the control path
// "track5" match.
std::optional<std::string> MatchVideoTrack(const VideoTrackWish& wish, size_t stream_index,
                                           std::string_view control_path) {
  // cmp_equal compares the signed wish with the unsigned position by value, without a sign
  // conversion.
  if (wish.stream_index > 0 && std::cmp_equal(wish.stream_index, stream_index)) {
    return "stream index override index: " + std::to_string(wish.stream_index);
  }
  if (wish.track_number > 0) {
    const std::string number = std::to_string(wish.track_number);
    if (control_path == "track" + number) return "track index override track: " + number;
  } else if (!wish.track_id.empty()) {
    if (Contains(control_path, "trackID=" + wish.track_id)) {
      return "trackID override: " + wish.track_id;
    }
  } else if (wish.stream_index <= 0) {
    return "";
  }
  return std::nullopt;
}

}  // namespace tolvik
