/*
 * Turns the text of Session and Transport fields into values, and a channel or port pair back into
 * text. Both parsers look up named parameters with FindParameter, and one that is absent or
 * unusable ends as 0 or as an empty optional, not as an error.
 */
#include "transport/rtsp/fields.h"

#include <algorithm>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

// Of the name=value parameters between the semicolons of a field.
std::optional<std::string_view> FindParameter(std::string_view field, std::string_view name) {
  while (!field.empty()) {
    std::string_view parameter = TakeUntil(field, ';');
    if (EqualsIgnoringCase(Trim(TakeUntil(parameter, '=')), name)) return parameter;
  }
  return std::nullopt;
}

// "4-5", or "4" for the same.
std::optional<RtpRtcpPair> ParsePair(std::string_view text, int64_t highest) {
  const int64_t rtp = ParseDecimal(TakeUntil(text, '-')).value_or(-1);
  if (rtp < 0 || rtp > highest) return std::nullopt;
  // A lone "4" leaves `text` empty here, so the second number becomes 5. A lone "255" as a channel
  // would give 256, and the next line refuses the pair.
  const int64_t rtcp = ParseDecimal(text).value_or(rtp + 1);
  if (rtcp < 0 || rtcp > highest) return std::nullopt;
  return RtpRtcpPair{static_cast<uint16_t>(rtp), static_cast<uint16_t>(rtcp)};
}

}  // namespace

SessionField ParseSessionField(std::string_view value) {
  std::string id(Trim(TakeUntil(value, ';')));
  std::erase_if(id, IsControl);  // it goes into every later request
  const int timeout = DecimalOrZero(FindParameter(value, "timeout").value_or(""));
  // 0 stands for "none given", so a negative number is raised to it before the cast makes it huge.
  return {id, static_cast<unsigned>(std::max(0, timeout))};
}

std::string ToString(RtpRtcpPair pair) {
  return std::to_string(pair.rtp) + "-" + std::to_string(pair.rtcp);
}

TransportField ParseTransportField(std::string_view value) {
  return {.interleaved = ParsePair(FindParameter(value, "interleaved").value_or(""), UINT8_MAX),
          .server_port = ParsePair(FindParameter(value, "server_port").value_or(""), UINT16_MAX)};
}

}  // namespace tolvik::transport
