// The text of RTSP messages (RFC 2326 section 4), whose lines HTTP shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvik::transport {

// All views point into the text that was parsed. A line may still have its line end.

struct StatusLine {
  std::string_view protocol;  // "RTSP/1.0", "HTTP/2"
  uint16_t code = 0;
  std::string_view reason;  // may be empty
};

// Empty unless the line starts with "RTSP/" or "HTTP/" and has a code of three digits.
std::optional<StatusLine> ParseStatusLine(std::string_view line);

struct HeaderField {
  std::string_view name;
  std::string_view value;
};

// Name and value without the white space around them. Empty for a line without a colon.
std::optional<HeaderField> ParseHeaderLine(std::string_view line);

// The line of a field to be sent, or nothing for an empty value.
std::string FieldLine(std::string_view name, std::string_view value);

struct RtspMessage {
  std::optional<StatusLine> status;  // of an answer
  std::string_view method;           // of a request
  std::vector<HeaderField> fields;
  std::string_view body;

  // The value of the first field of that name, in any case.
  std::optional<std::string_view> Find(std::string_view name) const;
};

// Everything after the first empty line is the body. Lines may end in a bare line feed.
RtspMessage ParseRtspMessage(std::string_view text);

}  // namespace tolvik::transport
