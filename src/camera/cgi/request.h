// A request to the camera's CGI scripts, and its text on the wire.
#pragma once

#include <string>
#include <string_view>

namespace tolvik {

struct CgiRequest {
  enum class Script { kParameters, kAnalytics, kPtz };
  enum class Action {
    kList,   // the current values of a group
    kQuery,  // the values that the camera offers
    kUpdate,
    kPtzCommand,
    kPtzInfo,
  };

  Script script = Script::kParameters;
  Action action = Action::kList;
  std::string group;
  // Sent as it stands: text from the host or the camera goes through PercentEncode first.
  std::string params;
  bool is_command = false;  // it carries out one of the host's commands

  bool AsksForParameters() const { return action == Action::kList || action == Action::kQuery; }
};

// `params` continues the group's path: ListRequest("MD", "*") asks for "MD.*".
CgiRequest ListRequest(std::string group, std::string params);
CgiRequest QueryRequest(std::string group, std::string params);
CgiRequest AnalyticsListRequest(std::string params);
// `params` holds assignments, joined by "&".
CgiRequest UpdateRequest(std::string group, std::string params);
// A command for the PTZ head with the given id.
CgiRequest PtzRequest(int ptz_id, std::string_view command);
CgiRequest PtzInfoRequest();

// Adds one assignment to the params of an update.
void AppendAssignment(std::string& params, std::string_view assignment);

// Leaves only the unreserved characters of RFC 3986 section 2.3 as they are.
std::string PercentEncode(std::string_view text);

// The most of "user:password" that goes into the token of a Basic login (RFC 7617).
inline constexpr size_t kMaxLoginLength = 2047;
std::string FormatCredentials(std::string_view user_name, std::string_view password);

// The target of the request line.
std::string_view ScriptPath(CgiRequest::Script script);
std::string FormatRequestBody(const CgiRequest& request);
std::string FormatRequest(const CgiRequest& request, std::string_view address,
                          std::string_view credentials);

}  // namespace tolvik
