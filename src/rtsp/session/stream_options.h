// What the options after the "#" of a stream address ask of a session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rtsp/backchannel_audio_source.h"
#include "rtsp/session/presentation_clock.h"
#include "rtsp/session/track_choice.h"
#include "util/text.h"

namespace tolvik {

enum class KeepAliveMethod : uint32_t {
  kUnknown = 0,  // the option named no method
  kAuto = 1,
  kGetParameter = 2,
  kSetParameter = 3,
  kOptions = 4,
  kNone = 5,
};

struct StreamOptions {
  // Reads what governs the tracks and their times. The first three members start afresh with each
  // call; for the others a missing key changes nothing.
  void ReadForConnection(const KeyValueMap& options);
  // Reads what governs the transport and the keep-alives. A missing key changes nothing.
  void ReadForClient(const KeyValueMap& options);

  bool PostsReceiverReports() const;

  VideoTrackWish video_track;
  TimeSource time_source = TimeSource::kCamera;
  bool backchannel_supported = false;

  transport::BackchannelParams backchannel;
  bool http_1_0 = false;
  KeepAliveMethod keep_alive = KeepAliveMethod::kAuto;
  bool getparameter_override = false;  // video payloads cause no keep-alives
  bool rr_override = false;
};

// True for "1" and for "true" in any case. Empty when the key is missing.
std::optional<bool> GetBoolFragmentOption(const KeyValueMap& options, std::string_view name);
// 0 when the value does not start with a digit. Empty when the key is missing.
std::optional<uint16_t> GetPortFragmentOption(const KeyValueMap& options, std::string_view name);

}  // namespace tolvik
