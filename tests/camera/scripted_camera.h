// The CGI side of a camera, served on the test's own thread: it answers from a table, and a test
// can give any request another fate.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/loopback.h"
#include "tools/camera/net/reserved_port.h"
#include "util/text.h"

namespace tolvik::test {

// A whole reply with `body` as its one chunk.
std::string ChunkedReply(std::string_view body, std::string_view status = "200 OK");

class ScriptedCamera {
 public:
  struct Fate {
    enum Kind { kSendAndClose, kSendAndHold, kReset };

    Kind kind = kSendAndClose;
    std::string reply;
  };

  // A ZID-IZO camera with H.264, audio both ways, two inputs, one output, two motion zones and no
  // PTZ head, on which nothing needs to be forced.
  ScriptedCamera();

  uint16_t port() const { return port_.number(); }
  void SwitchOff() { listener_.Reset(); }
  void SwitchOn() { listener_ = port_.Listen(); }

  // Takes and answers what has arrived. Never waits.
  void Serve();

  // For the next request whose body contains `part`.
  void Script(std::string part, Fate fate) { fates_.emplace(std::move(part), std::move(fate)); }
  // The connection that a kSendAndHold left open.
  int held() const { return held_.get(); }

  KeyValueMap parameters;
  KeyValueMap offers;  // what a query answers
  bool takes_updates = true;

  std::vector<std::string> bodies;  // of the requests, oldest first
  std::string last_request;

  // These only listen. The test accepts what it wants to talk to.
  Listener event_port;
  Listener rtsp_port;

 private:
  Fate Answer(std::string_view body);

  const sim::ReservedPort port_;
  UniqueFd listener_ = port_.Listen();
  UniqueFd connection_;
  UniqueFd held_;
  std::string received_;
  std::multimap<std::string, Fate> fates_;
};

}  // namespace tolvik::test
