/*
 * Covers the little HTTP that the simulated camera speaks: it recognises a complete request in the
 * bytes received so far, writes replies that announce the end of the connection, and decodes form
 * values.
 */
#include "tools/camera/cgi/http.h"

#include <charconv>
#include <sstream>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::sim {
namespace {

std::ostringstream BeginReply(std::string_view status) {
  std::ostringstream reply;
  reply << "HTTP/1.1 " << status << "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
  return reply;
}

}  // namespace

// Returns nothing until the head and the announced body are both there, so it can be tried again
// from the start as input grows.
std::optional<CgiRequest> ParseCgiRequest(std::string_view input) {
  const size_t blank_line = input.find("\r\n\r\n");
  if (blank_line == std::string_view::npos) return std::nullopt;
  const size_t head_size = blank_line + 4;

  CgiRequest request;
  std::string_view head = input.substr(0, head_size);
  // Lines are cut at the line feed and keep their carriage return, which Trim removes and
  // DecimalOrZero stops at.
  std::string_view line = TakeUntil(head, '\n');
  request.method = TakeUntil(line, ' ');
  request.target = TakeUntil(line, ' ');
  size_t body_size = 0;
  while (!head.empty()) {
    line = TakeUntil(head, '\n');
    const std::string name = ToLower(TakeUntil(line, ':'));
    if (name == "authorization") request.authorization = Trim(line);
    if (name == "content-length") body_size = DecimalOrZero(line);
  }
  // The head is part of the input, so this subtraction cannot go below zero.
  if (input.size() - head_size < body_size) return std::nullopt;
  request.body = input.substr(head_size, body_size);
  request.bytes = input;
  return request;
}

// Sends the body as one chunk with its size in hex, 1a for 26 bytes. Extra headers must bring
// their own line ends.
std::string ChunkedReply(std::string_view status, std::string_view body, std::string_view headers) {
  std::ostringstream reply = BeginReply(status);
  reply << headers << "Transfer-Encoding: chunked\r\n\r\n"
        << std::hex << body.size() << "\r\n"
        << body << "\r\n0\r\n\r\n";
  return reply.str();
}

std::string PlainReply(std::string_view status, std::string_view body) {
  std::ostringstream reply = BeginReply(status);
  reply << "Content-Length: " << body.size() << "\r\n\r\n" << body;
  return reply.str();
}

std::string DecodeFormValue(std::string_view text) {
  std::string value;
  while (!text.empty()) {
    uint8_t byte = text.front();
    const bool escaped = byte == '%' && text.size() >= 3 &&
                         std::from_chars(&text[1], &text[1] + 2, byte, 16).ptr == &text[1] + 2;
    // "%41" gives A, while "%4g" stays as it is. Then from_chars has already put 4 into byte, so
    // the character is taken from the text again.
    value += escaped ? static_cast<char>(byte) : text.front();
    text.remove_prefix(escaped ? 3 : 1);
  }
  return value;
}

}  // namespace tolvik::sim
