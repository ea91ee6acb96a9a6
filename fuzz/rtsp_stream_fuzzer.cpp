// The bytes of an RTSP connection, in reads whose size the first byte gives: the de-interleaver,
// the message parser, and all that is taken from an answer into later requests.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "transport/rtsp/authenticator.h"
#include "transport/rtsp/de_interleave.h"
#include "transport/rtsp/fields.h"
#include "transport/rtsp/message.h"
#include "transport/rtsp/request_urls.h"

namespace {

using namespace tolvik;
using namespace tolvik::transport;

std::vector<std::string> Cut(ByteReader stream, size_t read_size) {
  RtpDeInterleave de_interleave;
  de_interleave.AddChannel(0);
  de_interleave.AddChannel(1);
  std::vector<std::string> items;
  std::string held;
  while (!stream.empty()) {
    held += AsText(stream.Take(std::min(read_size, stream.rest().size())));
    ByteView rest = AsBytes(held);
    while (const auto item = de_interleave.Next(rest)) items.emplace_back(AsText(item->bytes));
    if (rest.size() > RtpDeInterleave::kMaxLeftOver) std::abort();
    held.erase(0, held.size() - rest.size());
  }
  return items;
}

void UseMessage(std::string_view text) {
  const RtspMessage message = ParseRtspMessage(text);
  const std::string base = BaseUrl(message, "rtsp://camera/stream");
  for (const HeaderField& field : message.fields) {
    ParseTransportField(field.value);
    const std::string url = ControlUrl(base, field.value);
    Authenticator login("user", "word");
    login.AcceptChallenge({field.value});
    const std::string sent = url + login.Authorize("PLAY", url) + ParseSessionField(field.value).id;
    if (HasControl(sent) || Contains(url, " ")) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader input({data, size});
  const size_t read_size = input.U8() + 1;
  const std::vector<std::string> items = Cut(input, read_size);
  if (items != Cut(input, size)) std::abort();  // where the reads end must not matter
  std::for_each(items.begin(), items.end(), UseMessage);
  return 0;
}
