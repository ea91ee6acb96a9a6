/*
 * Splits the text of an RTSP or HTTP message into its start line, header fields and body.
 * ParseRtspMessage works from the front, and each TakeUntil shortens the text, so what is left
 * after the empty line is the body.
 */
#include "transport/rtsp/message.h"

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::transport {
namespace {

// A line that starts with white space goes on with the value of the field before it.
bool IsContinuation(std::string_view line) {
  return line.starts_with(' ') || line.starts_with('\t');
}

}  // namespace

std::optional<StatusLine> ParseStatusLine(std::string_view line) {
  if (!line.starts_with("RTSP/") && !line.starts_with("HTTP/")) return std::nullopt;
  const std::string_view protocol = TakeUntil(line, ' ');
  line = Trim(line);
  const int code = DecimalOrZero(TakeUntil(line, ' '));
  // "RTSP/1.0 200 OK" arrives here with 200 and leaves "OK" as the reason. A code that is no
  // number has become 0 and is refused too.
  if (code < 100 || code > 999) return std::nullopt;
  return StatusLine{protocol, static_cast<uint16_t>(code), Trim(line)};
}

std::optional<HeaderField> ParseHeaderLine(std::string_view line) {
  if (!Contains(line, ":")) return std::nullopt;
  const std::string_view name = TakeUntil(line, ':');
  return HeaderField{Trim(name), Trim(line)};
}

std::string FieldLine(std::string_view name, std::string_view value) {
  if (value.empty()) return "";
  return std::string(name).append(": ").append(value).append("\r\n");
}

std::optional<std::string_view> RtspMessage::Find(std::string_view name) const {
  for (const HeaderField& field : fields) {
    if (EqualsIgnoringCase(field.name, name)) return field.value;
  }
  return std::nullopt;
}

RtspMessage ParseRtspMessage(std::string_view text) {
  RtspMessage message;
  std::string_view start_line = TakeUntil(text, '\n');
  message.status = ParseStatusLine(start_line);
  if (!message.status) message.method = TakeUntil(start_line, ' ');

  while (!text.empty()) {
    const std::string_view line = TakeUntil(text, '\n');
    // Only the line feed was cut off, so an empty line that ended in CR LF still holds its "\r".
    if (line.empty() || line == "\r") break;
    if (IsContinuation(line) && !message.fields.empty()) {
      std::string_view& value = message.fields.back().value;
      // Both views lie in the same text, so the value is stretched from its old start to the end
      // of this line. The line break between them stays inside the value.
      value = Trim({value.data(), line.data() + line.size()});
    } else if (const std::optional<HeaderField> field = ParseHeaderLine(line)) {
      message.fields.push_back(*field);
    }
  }
  message.body = text;
  return message;
}

}  // namespace tolvik::transport
