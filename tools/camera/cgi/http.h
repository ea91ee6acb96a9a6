// As much HTTP as a camera's scripts need.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvik::sim {

struct CgiRequest {
  std::string bytes;  // all of it, as it came
  std::string method;
  std::string target;
  std::string authorization;
  std::string body;
};

// Empty until the head and the body that it announces are both there.
std::optional<CgiRequest> ParseCgiRequest(std::string_view input);

// A status is like "200 OK". The first sends its body, which must not be empty, as one chunk.
std::string ChunkedReply(std::string_view status, std::string_view body,
                         std::string_view headers = "");
std::string PlainReply(std::string_view status, std::string_view body);

// Undoes the percent-encoding of a form's value.
std::string DecodeFormValue(std::string_view text);

}  // namespace tolvik::sim
