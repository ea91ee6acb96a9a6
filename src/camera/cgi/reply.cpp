#include "camera/cgi/reply.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "transport/rtsp/message.h"

namespace tolvik {
namespace {

using Action = CgiRequest::Action;
using Kind = CgiReply::Kind;

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::string_view kReplyEnd = "\r\n\r\n0\r\n\r\n";
constexpr std::string_view kPtzAcknowledgement = "|ptz";
constexpr std::string_view kPtzIdPrefix = "ptzid=";
constexpr size_t kMaxChunkSizeLength = 5;

constexpr uint16_t kStatusOk = 200;
constexpr uint16_t kStatusUnauthorized = 401;
constexpr uint16_t kStatusNotFound = 404;
constexpr uint16_t kStatusBusy = 503;

// The code of a whole status line, whatever its reason phrase says or whether it has one; 0 until
// the line has ended, and for a line that is none.
uint16_t StatusCode(std::string_view data) {
  const size_t line_end = data.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const std::optional<transport::StatusLine> status =
      transport::ParseStatusLine(data.substr(0, line_end));
  return status && status->protocol.starts_with("HTTP/") ? status->code : 0;
}

// Another error page that is not chunked never counts as complete, so its request is dropped when
// the connection ends. A refused login is judged at once, as no other request would fare better;
// so is a script that the camera lacks, which asking again would not bring.
std::optional<Kind> JudgeStatusLine(std::string_view data) {
  const uint16_t code = StatusCode(data);
  if (code == kStatusBusy) return Kind::kBusy;
  if (code == kStatusOk) return std::nullopt;
  if (code == kStatusNotFound) return Kind::kNotFound;
  if (code == kStatusUnauthorized || IsResponseComplete(data)) return Kind::kRefused;
  return std::nullopt;
}

CgiReply ReadParameters(std::string_view data) {
  if (!IsResponseComplete(data)) return {};
  std::optional<KeyValueMap> parameters = ParseResponseBody(FindResponseBody(data));
  if (!parameters) return {Kind::kUnreadable};
  return {Kind::kParameters, std::move(*parameters)};
}

CgiReply AwaitAcknowledgement(bool acknowledged, std::string_view data) {
  if (acknowledged) return {Kind::kAcknowledged};
  if (!IsResponseComplete(data)) return {};
  // A camera turns a request down with a body that holds no parameter.
  return {Contains(FindResponseBody(data), "=") ? Kind::kUnreadable : Kind::kInvalidRequest};
}

CgiReply ReadPtzInfo(std::string_view data) {
  const bool acknowledged = Contains(data, kPtzAcknowledgement);
  const size_t prefix = data.find(kPtzIdPrefix);
  if (acknowledged || prefix == std::string_view::npos) {
    return AwaitAcknowledgement(acknowledged, data);
  }
  const std::string_view id = data.substr(prefix + kPtzIdPrefix.size(), 1);
  if (id.empty()) return {};
  return {Kind::kPtzId, {{"ptzid", std::string(id)}}};
}

}  // namespace

CgiReply ParseReply(Action action, std::string_view data) {
  if (const std::optional<Kind> failure = JudgeStatusLine(data)) return {*failure};
  switch (action) {
    case Action::kUpdate:
      return AwaitAcknowledgement(IsUpdateAcknowledged(data), data);
    case Action::kPtzCommand:
      return AwaitAcknowledgement(
          Contains(data, kPtzAcknowledgement) || Contains(data, kPtzIdPrefix), data);
    case Action::kPtzInfo:
      return ReadPtzInfo(data);
    default:
      return ReadParameters(data);
  }
}

bool IsResponseComplete(std::string_view data) { return data.ends_with(kReplyEnd); }

bool IsUpdateAcknowledged(std::string_view data) { return Contains(data, "OK|update"); }

std::string_view FindResponseBody(std::string_view data) {
  const size_t header_end = data.find(kHeaderEnd);
  if (header_end == std::string_view::npos) return {};
  const std::string_view chunk = data.substr(header_end + kHeaderEnd.size());
  const size_t size_length = std::min(chunk.find('\r'), kMaxChunkSizeLength);
  return chunk.substr(std::min(size_length + kLineEnd.size(), chunk.size()));
}

std::optional<KeyValueMap> ParseResponseBody(std::string_view body) {
  KeyValueMap parameters;
  while (Contains(body, "=")) {
    const std::string_view name = TakeUntil(body, '=');
    const size_t value_length = body.find(kLineEnd);
    if (value_length == std::string_view::npos) return std::nullopt;
    parameters.emplace(name, body.substr(0, value_length));
    body.remove_prefix(value_length + kLineEnd.size());
  }
  return parameters;
}

}  // namespace tolvik
