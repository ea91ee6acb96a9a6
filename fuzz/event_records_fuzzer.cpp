// The event-notify records, cut into reads whose size the first byte gives.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "camera/streams/alert_stream.h"
#include "util/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  ByteReader input({data, size});
  const size_t read_size = input.U8() + 1;

  CAlertStream stream;
  std::string held;
  while (!input.empty()) {
    held += AsText(input.Take(std::min(read_size, input.rest().size())));
    const size_t used = stream.ParseRecords(held);
    if (used > held.size()) std::abort();
    held.erase(0, used);
    // Nothing is held back but the start of one record, and never one that could be read by now.
    if (!std::string_view("DOOFTEN").starts_with(held.substr(0, 7))) std::abort();
    if (stream.ParseRecords(held) != 0) std::abort();
  }
  return 0;
}
