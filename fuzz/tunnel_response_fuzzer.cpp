// What a camera may answer to the tunnel's GET: header lines, then a body in chunks.
#include <cstdlib>

#include "http/tunnel/curl_transport.h"
#include "http/tunnel/response_head.h"

using namespace tolvik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = AsText({data, size});
  const auto take = [&rest](size_t count) {
    const std::string_view taken = rest.substr(0, count);
    rest.remove_prefix(taken.size());
    return taken;
  };

  ipcam::ResponseHead head;
  while (!head.AddLine(take(rest.find('\n') + 1))) {
  }
  if (Contains(head.Find("Location").value_or(""), "\r")) std::abort();

  transport::FdSetTaskScheduler scheduler;
  const auto tunnel =
      std::make_shared<transport::CurlTransport>(scheduler, transport::ContentStreamFragmentUri(),
                                                 transport::Authenticator(), nullptr, nullptr);
  // A byte gives each chunk's length; 255 stands for a run that may overflow the accumulator.
  for (int runs = 0; !rest.empty();) {
    const uint8_t length = take(1).front();
    if (length == 255 && ++runs <= 4) tunnel->OnGetData(std::string(50'000, 'x'));
    tunnel->OnGetData(take(length));
  }
  return 0;
}
