/*
 * Turns the key-value options of a stream address into the members of StreamOptions. Most values
 * pass through FirstWord, which cuts them to one word, and then through a reader that falls back
 * to a default or to the present value. Flags and ports are read from the whole value instead.
 * ReadForConnection and ReadForClient can be called in either order, as they write different
 * members.
 */
#include "rtsp/session/stream_options.h"

#include <algorithm>
#include <utility>

#include "transport/uri/stream_options.h"
#include "util/numbers.h"

namespace tolvik {
namespace {

namespace key = transport::stream_option;
using transport::BackchannelParams;

// The view points into the map's text, so it must not outlive the options. ReadVideoTrack copies
// the track id into a string for that reason.
std::optional<std::string_view> Value(const KeyValueMap& options, std::string_view name) {
  const auto found = options.find(name);
  if (found == options.end()) return std::nullopt;
  return found->second;
}

// A missing key gives no value, but a key with an empty value gives an empty word. Without a blank
// in the text, the search returns npos and substr takes all of it.
std::optional<std::string_view> FirstWord(const KeyValueMap& options, std::string_view name) {
  const auto value = Value(options, name);
  if (!value) return std::nullopt;
  const std::string_view text = Trim(*value);
  return text.substr(0, text.find_first_of(" \t"));
}

// Both ends belong to the range. The number is checked at 64 bits before it is narrowed, so
// "70000" yields the fallback and does not wrap to 4464. The highest bound must itself fit 16
// bits.
uint16_t NumberInRange(std::string_view word, int lowest, int highest, uint16_t otherwise) {
  int64_t number = 0;
  const bool usable =
      StringToInt64(number, std::string(word)) && number >= lowest && number <= highest;
  return usable ? static_cast<uint16_t>(number) : otherwise;
}

void ReadBackchannel(const KeyValueMap& options, BackchannelParams& params) {
  constexpr BackchannelParams kDefaults;
  if (const auto word = FirstWord(options, key::kBackchannelSampleSize)) {
    // A present but unusable value resets the member to its default: 128 and 8048 do so, 129 and
    // 8047 are taken. A missing key leaves the member as it was.
    params.sample_size = NumberInRange(*word, 129, 8047, kDefaults.sample_size);
  }
  if (const auto word = FirstWord(options, key::kBackchannelSampleRate)) {
    params.sample_rate = NumberInRange(*word, 1001, 31999, kDefaults.sample_rate);
  }
  if (FirstWord(options, key::kBackchannelMode) == "ts")
    params.mode = BackchannelParams::Mode::kCaptureTime;
}

VideoTrackWish ReadVideoTrack(const KeyValueMap& options) {
  return {.stream_index = DecimalOrZero(FirstWord(options, key::kStream).value_or("")),
          .track_number = DecimalOrZero(FirstWord(options, key::kTrack).value_or("")),
          .track_id = std::string(FirstWord(options, key::kTrackId).value_or(""))};
}

// The words are compared with case. A missing key and an unknown word both mean the camera's time.
TimeSource ReadTimeSource(const KeyValueMap& options) {
  const auto word = FirstWord(options, key::kTimestamp);
  if (word == "server") return TimeSource::kLocal;
  if (word == "rtcp") return TimeSource::kLocalUntilRtcp;
  return TimeSource::kCamera;
}

std::optional<KeepAliveMethod> ReadKeepAlive(const KeyValueMap& options) {
  constexpr std::pair<std::string_view, KeepAliveMethod> kNames[] = {
      {"Auto", KeepAliveMethod::kAuto},
      {"GET_PARAMETER", KeepAliveMethod::kGetParameter},
      {"SET_PARAMETER", KeepAliveMethod::kSetParameter},
      {"OPTIONS", KeepAliveMethod::kOptions},
      {"None", KeepAliveMethod::kNone},
  };
  // A missing key and an unknown name must stay apart: the first keeps the method in force, the
  // second sets kUnknown, which also stops the receiver reports.
  const auto word = FirstWord(options, key::kTunnelAlive);
  if (!word) return std::nullopt;
  for (const auto& [name, method] : kNames) {
    if (EqualsIgnoringCase(*word, name)) return method;
  }
  return KeepAliveMethod::kUnknown;
}

}  // namespace

void StreamOptions::ReadForConnection(const KeyValueMap& options) {
  video_track = ReadVideoTrack(options);
  time_source = ReadTimeSource(options);
  backchannel_supported = FirstWord(options, key::kBackchannelAudio) == "supported";
  ReadBackchannel(options, backchannel);
  // This can switch the flag on but not off: "0" or a missing key leaves it as it is.
  if (GetBoolFragmentOption(options, key::kHttp).value_or(false)) http_1_0 = true;
}

// Here a present key decides both ways, so "0" switches a flag off that an earlier call switched
// on.
void StreamOptions::ReadForClient(const KeyValueMap& options) {
  getparameter_override =
      GetBoolFragmentOption(options, "getparameter_override").value_or(getparameter_override);
  rr_override = GetBoolFragmentOption(options, "RR_override").value_or(rr_override);
  keep_alive = ReadKeepAlive(options).value_or(keep_alive);
}

bool StreamOptions::PostsReceiverReports() const {
  return !rr_override && keep_alive != KeepAliveMethod::kUnknown &&
         keep_alive != KeepAliveMethod::kNone;
}

std::optional<bool> GetBoolFragmentOption(const KeyValueMap& options, std::string_view name) {
  const auto value = Value(options, name);
  if (!value) return std::nullopt;
  return *value == "1" || EqualsIgnoringCase(*value, "true");
}

std::optional<uint16_t> GetPortFragmentOption(const KeyValueMap& options, std::string_view name) {
  const auto value = Value(options, name);
  if (!value) return std::nullopt;
  // Also catches an empty value, where the search gives npos, and a sign, so "-5" is 0.
  if (value->find_first_of("0123456789") != 0) return 0;
  // Limits before narrowing: 70000 becomes 65535, not 4464.
  return static_cast<uint16_t>(std::min<int>(DecimalOrZero(*value), UINT16_MAX));
}

}  // namespace tolvik
