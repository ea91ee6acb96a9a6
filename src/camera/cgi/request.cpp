/*
 * Builds requests for the camera's scripts and writes them out as HTTP/1.1 POST messages. The
 * functions that make a request pair a script with an action. Later the script selects the path,
 * the action selects the layout of the body, and FormatRequest joins both with the headers.
 */
#include "camera/cgi/request.h"

#include <utility>

#include "transport/uri/url_text.h"
#include "util/base64.h"
#include "util/concat.h"

namespace tolvik {
namespace {

using Action = CgiRequest::Action;
using Script = CgiRequest::Script;

}  // namespace

std::string_view ScriptPath(Script script) {
  if (script == Script::kPtz) return "/nvc-cgi/ptz/ptz2.fcgi/";
  return script == Script::kAnalytics ? "/nvc-cgi/admin/vca.cgi" : "/nvc-cgi/admin/param.fcgi";
}

CgiRequest ListRequest(std::string group, std::string params) {
  return {Script::kParameters, Action::kList, std::move(group), std::move(params)};
}

CgiRequest QueryRequest(std::string group, std::string params) {
  return {Script::kParameters, Action::kQuery, std::move(group), std::move(params)};
}

CgiRequest AnalyticsListRequest(std::string params) {
  return {Script::kAnalytics, Action::kList, "VCA", std::move(params)};
}

CgiRequest UpdateRequest(std::string group, std::string params) {
  return {Script::kParameters, Action::kUpdate, std::move(group), std::move(params)};
}

CgiRequest PtzRequest(int ptz_id, std::string_view command) {
  // Id 1 and command "a=2" give the params "ptzid=1&a=2". The group "ptz" never reaches the wire,
  // because FormatRequestBody sends only the params for PTZ actions.
  return {Script::kPtz, Action::kPtzCommand, "ptz", Concat("ptzid=", ptz_id, "&", command)};
}

CgiRequest PtzInfoRequest() { return {Script::kPtz, Action::kPtzInfo, "ptz", "query=ptzinfo"}; }

void AppendAssignment(std::string& params, std::string_view assignment) {
  // The separator goes between assignments only: "a=1" and then "b=2" make "a=1&b=2", with no "&"
  // in front.
  if (!params.empty()) params += '&';
  params += assignment;
}

std::string PercentEncode(std::string_view text) {
  return transport::PercentEncodeExcept(text, transport::IsUnreserved);
}

std::string FormatCredentials(std::string_view user_name, std::string_view password) {
  // The cut is made before encoding, so the limit counts plain bytes: 2047 of them become 2732
  // Base64 characters, padding included.
  return Base64Encode(AsBytes(Concat(user_name, ":", password).substr(0, kMaxLoginLength)));
}

std::string FormatRequestBody(const CgiRequest& request) {
  switch (request.action) {
    case Action::kList:
      return Concat("action=list&group=", request.group, ".", request.params);
    case Action::kQuery:
      return Concat("action=query&group=", request.group, ".", request.params);
    case Action::kUpdate:
      // Here "&" follows the group, as the params are assignments of their own and not the rest of
      // its path: "MD" with "a=1" gives "action=update&group=MD&a=1".
      return Concat("action=update&group=", request.group, "&", request.params);
    default:
      // Both PTZ actions come here, with params that already are the whole body.
      return request.params;
  }
}

std::string FormatRequest(const CgiRequest& request, std::string_view address,
                          std::string_view credentials) {
  // Built before the headers, since Content-Length needs its size in bytes.
  const std::string body = FormatRequestBody(request);
  // Encoding leaves every host name and IPv4 address as it is, and keeps a line break out.
  return Concat("POST ", ScriptPath(request.script), " HTTP/1.1\r\n",  //
                "Accept: text/*\r\n",                                  //
                "User-Agent: CLIENT_NVC\r\n",                          //
                "Host: ", PercentEncode(address), "\r\n",              //
                "Authorization: Basic ", credentials, "\r\n",          //
                "Content-Length: ", body.size(), "\r\n",               //
                "Cache-Control: no-cache\r\n\r\n", body);
}

}  // namespace tolvik
