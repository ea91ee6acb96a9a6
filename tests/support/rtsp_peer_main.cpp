// The process behind RtspPeer. It takes its port as an argument and its options on standard input,
// writes its events to standard output, and serves until it is killed.
#include <unistd.h>

#include <iostream>
#include <mutex>

#include "support/rtsp_peer_wire.h"
#include "tools/camera/rtsp/rtsp_server.h"

int main(int argc, char** argv) try {
  using namespace tolvik;
  namespace wire = test::wire;
  std::string options;
  if (argc != 2 || !std::getline(std::cin, options)) return 2;

  // A client that keeps trying can be seen before the first line is out.
  std::mutex output;
  std::unique_lock starting(output);
  const sim::RtspServer server(wire::Decode<sim::RtspOptions>(options), DecimalOrZero(argv[1]),
                               [&](const sim::RtspEvent& event) {
                                 const std::lock_guard lock(output);
                                 std::cout << wire::Encode(event) << std::flush;
                               });
  std::cout << wire::kListening << std::flush;
  starting.unlock();
  for (;;) ::pause();
} catch (const std::exception& error) {
  std::cerr << error.what() << '\n';
  std::cout << "failed" << std::endl;
  return 1;
}
