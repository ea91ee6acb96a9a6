// The keys of the options that may follow "#" in a stream URI.
#pragma once

#include <string_view>

namespace tolvik::transport::stream_option {

inline constexpr std::string_view kStream = "stream";
inline constexpr std::string_view kAudio = "audio";
inline constexpr std::string_view kBackchannelAudio = "bc_audio";
inline constexpr std::string_view kBackchannelMode = "bc_mode";
inline constexpr std::string_view kBackchannelSampleSize = "bc_samplesize";
inline constexpr std::string_view kBackchannelSampleRate = "bc_samplerate";
inline constexpr std::string_view kMetadata = "metadata";
inline constexpr std::string_view kExclude = "exclude";
inline constexpr std::string_view kTrack = "track";
inline constexpr std::string_view kTrackId = "trackID";
inline constexpr std::string_view kTransport = "transport";
inline constexpr std::string_view kTimestamp = "timestamp";
inline constexpr std::string_view kEmbedPort = "embed_port";
inline constexpr std::string_view kHttp = "http";
inline constexpr std::string_view kTunnelAlive = "tunnel_alive";

}  // namespace tolvik::transport::stream_option
