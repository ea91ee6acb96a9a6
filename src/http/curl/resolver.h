// libcurl looks host names up on a thread of its own, and a plug-in that can be unloaded must not
// start one. This does the look-up in its place, blocking as for all our sockets.
#pragma once

#include <string>
#include <string_view>

#include "http/curl/handles.h"
#include "util/text.h"

namespace tolvik::ipcam {

// libcurl is only told where to connect: the Host header and the check of the certificate keep to
// the name. A name that was not found here fails the transfer with CURLE_COULDNT_RESOLVE_HOST.
class CurlResolver {
 public:
  explicit CurlResolver(CURL* easy);
  CurlResolver(const CurlResolver&) = delete;
  CurlResolver& operator=(const CurlResolver&) = delete;

  void BeginTransfer(const std::string& url);
  // To be called from libcurl's header function, which is before it follows a redirect.
  void OnHeaderLine(std::string_view line);

 private:
  static int RefuseUnknownName(void* resolver_state, void* reserved, void* self);

  void LookUp(const std::string& host);
  std::string CurrentUrl() const;

  CURL* const easy_;
  KeyValueMap addresses_;       // by name, for the transfer in flight
  bool location_seen_ = false;  // in this response
  CurlList connect_to_;
};

}  // namespace tolvik::ipcam
