/*
 * Reads a session description line by line. Lines before the first "m=" describe the session; each
 * "m=" line opens a track, and the lines behind it belong to that track. The media line gives each
 * payload type a default format, which rtpmap and fmtp lines then refine, so they count only for
 * types already listed. Formats still without a codec are dropped at the end, and then tracks
 * without formats.
 */
#include "transport/sdp/session_description.h"

#include <algorithm>
#include <utility>

#include "util/numbers.h"

namespace tolvik::transport {
namespace {

// Some cameras count a closing zero byte into the description.
constexpr std::string_view kLineEnds{"\r\n\0", 3};
constexpr int64_t kHighestPayloadType = 127;

struct StaticFormat {
  uint8_t payload_type;
  const char* codec;
  uint32_t clock_rate;
  unsigned channels = 1;
};

// RFC 3551 section 6; type 2 is from RFC 1890, and cameras still use it.
constexpr StaticFormat kStaticFormats[] = {
    {0, "PCMU", 8000},   {2, "G726-32", 8000},  {3, "GSM", 8000},    {4, "G723", 8000},
    {5, "DVI4", 8000},   {6, "DVI4", 16000},    {7, "LPC", 8000},    {8, "PCMA", 8000},
    {9, "G722", 8000},   {10, "L16", 44100, 2}, {11, "L16", 44100},  {12, "QCELP", 8000},
    {14, "MPA", 90000},  {15, "G728", 8000},    {16, "DVI4", 11025}, {17, "DVI4", 22050},
    {18, "G729", 8000},  {25, "CELB", 90000},   {26, "JPEG", 90000}, {28, "NV", 90000},
    {31, "H261", 90000}, {32, "MPV", 90000},    {33, "MP2T", 90000}, {34, "H263", 90000},
};

// Trims first, so that several blanks in a row separate two words just as one does.
std::string_view TakeWord(std::string_view& text) {
  text = Trim(text);
  return TakeUntilAnyOf(text, " \t");
}

// Empty outside the range.
std::optional<int64_t> NumberIn(std::string_view text, int64_t lowest, int64_t highest) {
  const std::optional<int64_t> number = ParseDecimal(text);
  // Text that is no number gives an empty optional, which fails the first comparison.
  return number >= lowest && number <= highest ? number : std::nullopt;
}

// An empty `payload_type` equals no format, so an attribute without a usable number finds nothing.
// The pointer holds only until the track's formats are next added to or removed.
PayloadFormat* FindFormat(TrackDescription& track, std::optional<int64_t> payload_type) {
  for (PayloadFormat& format : track.formats) {
    if (format.payload_type == payload_type) return &format;
  }
  return nullptr;
}

// A type outside the table, such as 96, gets no codec, and unless an rtpmap line names one it is
// dropped in the end. The clock rate chosen here stays when the rtpmap line gives none between 1
// and INT32_MAX.
PayloadFormat DefaultFormat(uint8_t payload_type, std::string_view medium) {
  for (const StaticFormat& known : kStaticFormats) {
    if (known.payload_type == payload_type) {
      return {payload_type, known.codec, known.clock_rate, known.channels};
    }
  }
  return {.payload_type = payload_type, .clock_rate = medium == "audio" ? 8000U : 90000U};
}

// "video 0 RTP/AVP 96 97". A protocol that we do not speak leaves the track without formats.
TrackDescription ParseMediaLine(std::string_view value) {
  TrackDescription track{.medium = std::string(TakeWord(value))};
  TakeWord(value);
  // Looks for a part of the word, so "RTP/AVP/TCP" and "RTP/AVPF" pass as well, while "RTP/SAVP"
  // does not.
  if (!Contains(ToUpper(TakeWord(value)), "RTP/AVP")) return track;
  while (!value.empty()) {
    const std::optional<int64_t> type = NumberIn(TakeWord(value), 0, kHighestPayloadType);
    // A type listed twice keeps its first place, as the order is that of preference.
    if (type && !FindFormat(track, type)) {
      track.formats.push_back(DefaultFormat(static_cast<uint8_t>(*type), track.medium));
    }
  }
  return track;
}

// "L16/16000/2"
void ParseRtpMap(std::string_view value, PayloadFormat& format) {
  format.codec = ToUpper(Trim(TakeUntil(value, '/')));
  format.clock_rate = NumberIn(TakeUntil(value, '/'), 1, INT32_MAX).value_or(format.clock_rate);
  // "L16/16000/2" gives 2 channels. Without a third part the count is 1, even for a type whose
  // default has more: type 10 with "L16/44100" goes from 2 to 1.
  format.channels = NumberIn(value, 1, UINT8_MAX).value_or(1);
}

// "packetization-mode=1; sprop-parameter-sets=Z0IAHg==,aM4="
void ParseFmtp(std::string_view value, PayloadFormat& format) {
  while (!value.empty()) {
    std::string_view parameter = TakeUntil(value, ';');
    // Only the first "=" separates key and value, so the "==" that can end a base64 text stays in
    // the value.
    const std::string key = ToLower(Trim(TakeUntil(parameter, '=')));
    if (!key.empty()) format.parameters.emplace(key, Trim(parameter));
  }
}

PictureSize ParseDimensions(std::string_view value) {
  const auto width = NumberIn(TakeUntil(value, ','), 0, UINT16_MAX).value_or(0);
  const auto height = NumberIn(value, 0, UINT16_MAX).value_or(0);
  return {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
}

void ParseTrackAttribute(std::string_view value, TrackDescription& track) {
  // An attribute without a colon, such as "sendonly", is all name and leaves `value` empty.
  const std::string name = ToLower(Trim(TakeUntil(value, ':')));
  if (name == "control") {
    track.control = Trim(value);
  } else if (name == "sendonly") {
    track.send_only = true;
  } else if (name == "x-dimensions") {
    track.dimensions = ParseDimensions(value);
  } else if (name == "rtpmap" || name == "fmtp") {
    // TakeWord also removes the payload type from `value`, so that both parsers start at the text
    // behind it.
    PayloadFormat* const format = FindFormat(track, ParseDecimal(TakeWord(value)));
    if (format) (name == "rtpmap" ? ParseRtpMap : ParseFmtp)(value, *format);
  }
}

void ParseSessionLine(std::string_view line, SessionDescription& session) {
  constexpr std::string_view kControl = "a=control:";
  if (line.starts_with("s=")) session.name = line.substr(2);
  if (StartsWithIgnoringCase(line, kControl)) session.control = Trim(line.substr(kControl.size()));
}

// Formats go first, since a track is judged by whether any are left. TransportMediaSubsession
// takes the first format without a check, so a track with none must not reach it.
void DropWhatIsNotUnderstood(std::vector<TrackDescription>& tracks) {
  for (TrackDescription& track : tracks) {
    std::erase_if(track.formats, [](const PayloadFormat& format) { return format.codec.empty(); });
  }
  std::erase_if(tracks, [](const TrackDescription& track) { return track.formats.empty(); });
}

}  // namespace

std::string_view PayloadFormat::Parameter(std::string_view key) const {
  const auto found = parameters.find(ToLower(key));
  return found == parameters.end() ? std::string_view() : found->second;
}

std::optional<SessionDescription> ParseSessionDescription(std::string_view text) {
  SessionDescription session;
  while (!text.empty()) {
    const std::string_view line = Trim(TakeUntilAnyOf(text, kLineEnds));
    if (line.starts_with("m=")) {
      // The 33rd "m=" line refuses the whole description. Tracks that would be dropped later count
      // here too.
      if (session.tracks.size() == kMaxTracks) return std::nullopt;
      session.tracks.push_back(ParseMediaLine(line.substr(2)));
    }
    // Not an alternative to the branch above: an "m=" line has just added its track and goes on to
    // become the first of that track's saved lines.
    if (session.tracks.empty()) {
      ParseSessionLine(line, session);
    } else if (!line.empty()) {
      TrackDescription& track = session.tracks.back();
      track.lines.append(line).append("\r\n");
      if (line.starts_with("a=")) ParseTrackAttribute(line.substr(2), track);
    }
  }
  DropWhatIsNotUnderstood(session.tracks);
  return session;
}

}  // namespace tolvik::transport
