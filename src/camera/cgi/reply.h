// What the bytes that a camera has sent so far amount to, given the request that they answer.
#pragma once

#include <optional>
#include <string_view>

#include "camera/cgi/request.h"
#include "util/text.h"

namespace tolvik {

struct CgiReply {
  enum class Kind {
    kIncomplete,
    kBusy,
    kRefused,
    kNotFound,        // the camera lacks the script: an answer all the same
    kAcknowledged,    // an update or a PTZ command was taken
    kPtzId,           // `parameters` holds "ptzid"
    kParameters,      // the answer to a list or a query; it may hold none
    kInvalidRequest,  // an update or a PTZ request was turned down
    kUnreadable,      // complete and "200 OK", but not the answer to this request
  };

  bool IsForReaders() const { return kind == Kind::kParameters || kind == Kind::kPtzId; }

  Kind kind = Kind::kIncomplete;
  KeyValueMap parameters;
};

CgiReply ParseReply(CgiRequest::Action action, std::string_view data);

// Whether `data` ends with the last chunk.
bool IsResponseComplete(std::string_view data);
bool IsUpdateAcknowledged(std::string_view data);

// What follows the header block and the first chunk-size line. The cameras send a single chunk.
std::string_view FindResponseBody(std::string_view data);

// Lines of name=value; a repeated name keeps its first value. Empty when a line has no end.
std::optional<KeyValueMap> ParseResponseBody(std::string_view body);

}  // namespace tolvik
