// A camera's replies, through the parser and the readers into a device. Whatever they held, the
// device must describe itself, take that description back, and queue only well-formed requests.
//
// The input is a series of replies, each ended by a zero byte. The first byte of each picks the
// request that it answers and whether a valid frame is put around it.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "camera/device.h"
#include "camera/udp_instance.h"
#include "host/host_link.h"
#include "util/concat.h"

namespace {

using namespace tolvik;

void Answer(CDevice& device, std::string_view input) {
  if (input.empty()) return;
  const auto choice = static_cast<uint8_t>(input.front());
  const auto action = static_cast<CgiRequest::Action>(choice % 5);
  input.remove_prefix(1);
  const bool framed = choice >= 'A';
  const CgiReply reply = ParseReply(
      action,
      framed ? Concat("HTTP/1.1 200 OK\r\n\r\nff\r\n", input, "\r\n\r\n0\r\n\r\n") : Concat(input));
  if (reply.IsForReaders()) device.DispatchReply(reply);
}

void Check(const CgiRequest& request) {
  const std::string body = FormatRequestBody(request);
  if (!std::all_of(body.begin(), body.end(), [](char c) { return c > ' ' && c <= '~'; })) {
    std::abort();
  }
  if (request.AsksForParameters() && request.params.find_first_of("&=") != std::string::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConnectHost(nullptr, &UdpInstance::GetInstance());
  CDevice device(1);  // it gets no pass, so it opens no socket
  TiXmlElement configuration("Device");
  SetAttributes(configuration, {{"ipAddress", "camera"}});
  device.ApplyConfiguration(configuration, /*is_new=*/true);

  for (std::string_view rest = AsText({data, size}); !rest.empty();) {
    Answer(device, TakeUntil(rest, '\0'));
  }

  TiXmlElement document("Devices");
  device.AddDeviceElements(document);
  TiXmlElement& description = *document.FirstChildElement();
  device.AddUnreportedSettings(description);
  device.AddAnalyticsElements(document);
  for (const char* name : {"ipAddress", "username", "password"}) description.RemoveAttribute(name);
  device.ApplyConfiguration(description, /*is_new=*/false);

  for (const CgiRequest& request : device.queue().requests()) Check(request);
  return 0;
}
