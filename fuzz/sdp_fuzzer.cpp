// Session descriptions, up to the depacketiser of each format.

#include <cstdlib>

#include "transport/payload/depacketiser.h"
#include "transport/sdp/session_description.h"

// Parses the input as a session description and builds a depacketiser for each format of each
// track. A parsed track without formats, or a format lacking a codec, clock rate or channels,
// aborts the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik::transport;
  const auto session = ParseSessionDescription(tolvik::AsText({data, size}));
  // Input that does not parse is an ordinary outcome, not a failure.
  if (!session) return 0;
  for (const TrackDescription& track : session->tracks) {
    if (track.formats.empty()) std::abort();
    for (const PayloadFormat& format : track.formats) {
      if (format.codec.empty() || format.clock_rate == 0 || format.channels == 0) std::abort();
      CreateDepacketiser(format, track.dimensions);
    }
  }
  return 0;
}
