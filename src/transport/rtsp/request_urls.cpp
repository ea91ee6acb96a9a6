#include "transport/rtsp/request_urls.h"

#include "transport/uri/url_text.h"

namespace tolvik::transport {

std::string StreamUrl(QsContentStreamUri uri) {
  uri.scheme = "rtsp";
  if (uri.port.empty()) uri.port = "0";
  return EscapeForRequestLine(uri.ToString());
}

std::string BaseUrl(const RtspMessage& describe_answer, const std::string& stream_url) {
  std::string_view named = describe_answer.Find("Content-Base").value_or("");
  if (named.empty()) named = describe_answer.Find("Content-Location").value_or("");
  if (named.empty()) return stream_url;

  std::string base = EscapeForRequestLine(named);
  if (SplitUrl(base)) return base;
  // Some cameras leave out the scheme, and some the host as well.
  const UrlParts stream = SplitUrl(stream_url).value_or(UrlParts{});
  return "rtsp://" + std::string(base.starts_with('/') ? stream.authority : "") + base;
}

std::string ControlUrl(const std::string& base_url, std::string_view control) {
  if (control.empty() || control == "*") return base_url;
  if (SplitUrl(control)) return EscapeForRequestLine(control);

  // Cameras expect the path behind the whole base, query included, not resolved by RFC 3986.
  // A control that is a query ("?ctype=video") belongs to the base's own path.
  if (control.starts_with('?')) return base_url + EscapeForRequestLine(control);
  if (control.starts_with('/')) control.remove_prefix(1);
  return base_url + (base_url.ends_with('/') ? "" : "/") + EscapeForRequestLine(control);
}

}  // namespace tolvik::transport
