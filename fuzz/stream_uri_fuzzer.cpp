// Stream addresses with their options, up to the URL of a request.

#include <cstdlib>

#include "transport/rtsp/request_urls.h"
#include "transport/uri/stream_uri.h"
#include "util/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  transport::ContentStreamFragmentUri uri;
  if (uri.Parse(AsText({data, size})) != 0) {
    if (!(uri.scheme + uri.host + uri.user + uri.path).empty()) std::abort();
    return 0;
  }
  uri.ToStringWithOptions();
  uri.embed_credentials = true;
  const std::string url = transport::StreamUrl(uri);
  if (HasControl(url) || Contains(url, " ")) std::abort();
  return 0;
}
