/*
 * Answers a request by checking the login, then the method, then the target, and running the
 * script that the target names. The parameter scripts read "action" and "group" from the front of
 * the form, then list rows or update them in the shared table. The PTZ script only reads that
 * table. Its replies are plain, and all the others are chunked.
 */
#include "tools/camera/cgi/scripts.h"

#include <utility>
#include <vector>

#include "util/base64.h"
#include "util/text.h"

namespace tolvik::sim {
namespace {

constexpr std::string_view kOk = "200 OK";

// Takes "name=value" off the front of a form. Empty when the form begins with something else.
std::string_view TakeField(std::string_view& form, std::string_view name) {
  // The form moves on by a field even when the name is wrong, so callers must ask for fields in
  // the order in which they are sent.
  std::string_view field = TakeUntil(form, '&');
  return TakeUntil(field, '=') == name ? field : "";
}

// A query gives the type of a parameter and its choices in place of its value.
std::string List(const Parameters& parameters, std::string_view patterns, bool query) {
  std::string lines;
  while (!patterns.empty()) {
    for (const Parameter& row : parameters.Matching(TakeUntil(patterns, ','))) {
      // For example, a row with the choices "range|1|10" has the type "s_rw|range|1|10".
      const std::string type = row.choices.empty() ? "s_ro" : "s_rw|" + row.choices;
      lines += row.name + "=" + (query ? type : row.value) + "\r\n";
    }
  }
  // One match is enough to avoid the error; patterns that match nothing then add no line.
  return lines.empty() ? "Error|no such parameter\r\n" : lines;
}

// All of the assignments or none.
std::string Update(Parameters& parameters, std::string_view group, std::string_view form) {
  // Nothing is written until every field has passed. The pointers stay good because no row is
  // added in the meantime.
  std::vector<std::pair<Parameter*, std::string>> assignments;
  while (!form.empty()) {
    std::string_view field = TakeUntil(form, '&');
    // Group "A" and field "b=1" set the parameter "A.b".
    const std::string name = std::string(group) + "." + std::string(TakeUntil(field, '='));
    const auto& [row, value] =
        assignments.emplace_back(parameters.Find(name), DecodeFormValue(field));
    if (!row || !row->Allows(value)) return "Error|cannot set " + name + "\r\n";
  }
  // Assignments run in the form's order, so the last one wins when a name comes twice.
  for (const auto& [row, value] : assignments) row->value = value;
  return "OK|update\r\n";
}

std::string RunParameterScript(Parameters& parameters, std::string_view form, bool analytics) {
  const std::string_view action = TakeField(form, "action");
  const std::string_view group = TakeField(form, "group");
  // A group that begins with VCA, in any case, belongs to the analytics script alone, and any
  // other group to the parameter script alone.
  if (StartsWithIgnoringCase(group, "VCA") != analytics) return "Error|wrong script\r\n";
  if (action == "list" || action == "query") return List(parameters, group, action == "query");
  if (action == "update") return Update(parameters, group, form);
  return "Error|no such action\r\n";
}

std::string RunPtzScript(const Parameters& parameters, std::string_view form) {
  const std::string id = parameters.Get("PTZ.id");
  if (id == "0") return PlainReply("503 Service Not Available", "No PTZ unit\r\n");
  // The whole body must be this query; with any more fields it is taken for a command.
  if (form == "query=ptzinfo") return PlainReply(kOk, "ptzid=" + id + "\r\n");
  return PlainReply(kOk, TakeField(form, "ptzid") == id ? "OK|ptz\r\n" : "Error|ptz\r\n");
}

}  // namespace

std::string RunScript(const CgiRequest& request, const Login& login, Parameters& parameters) {
  // The header must match the expected text exactly. This comes first, so a wrong login gets a 401
  // for any method or target.
  if (request.authorization !=
      "Basic " + Base64Encode(AsBytes(login.user + ":" + login.password))) {
    return ChunkedReply("401 Unauthorized", "Wrong name or password\r\n",
                        "WWW-Authenticate: Basic realm=\"camera\"\r\n");
  }
  if (request.method != "POST") return ChunkedReply("405 Method Not Allowed", "Use POST\r\n");
  if (request.target == "/nvc-cgi/ptz/ptz2.fcgi/") return RunPtzScript(parameters, request.body);
  const bool analytics = request.target == "/nvc-cgi/admin/vca.cgi";
  if (analytics || request.target == "/nvc-cgi/admin/param.fcgi") {
    return ChunkedReply(kOk, RunParameterScript(parameters, request.body, analytics));
  }
  return ChunkedReply("404 Not Found", "No such script\r\n");
}

}  // namespace tolvik::sim
