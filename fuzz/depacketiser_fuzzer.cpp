// The first byte chooses the format and the second the size of the reader's buffer. Then come
// payloads, each after a byte of flags and one for its size.

#include <cstdlib>
#include <vector>

#include "transport/rtp/rtp_source.h"

// Sends arbitrary payloads through an RtpSource and aborts when a frame claims more bytes than the
// buffer has, or claims truncation although the buffer is not full. The frame handler asks for the
// next frame itself, so the one request before the loop serves the whole input. Format and buffer
// size are fixed at the start, and each payload then becomes one packet.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  using namespace tolvik::transport;
  const auto codec = [](const char* name, KeyValueMap parameters = {}) {
    return PayloadFormat{.codec = name, .clock_rate = 90000, .parameters = std::move(parameters)};
  };
  static const std::vector<PayloadFormat> kFormats = {
      codec("H264"),
      codec("H265"),
      codec("H265", {{"sprop-max-don-diff", "1"}}),
      codec("JPEG"),
      codec("MP4V-ES"),
      codec("MPEG4-GENERIC", {{"mode", "AAC-hbr"}}),
      codec("MPEG4-GENERIC", {{"sizelength", "5"},
                              {"ctsdeltalength", "32"},
                              {"dtsdeltalength", "3"},
                              {"randomaccessindication", "1"},
                              {"auxiliarydatasizelength", "7"}})};

  ByteReader input({data, size});
  const PayloadFormat& format = kFormats[input.U8() % kFormats.size()];
  RtpSource source(format, CreateDepacketiser(format, {2048, 1536}), Delivery::kInOrder);

  // A multiple of 4 from 0 to 1020, so an empty buffer occurs too.
  std::vector<uint8_t> buffer(4 * input.U8());
  FramedSource::FrameHandler on_frame = [&](const FrameInfo& frame) {
    const bool full = frame.size == buffer.size();
    if (frame.size > buffer.size() || (frame.truncated_bytes > 0 && !full)) std::abort();
    source.getNextFrame(buffer, on_frame);
  };
  source.getNextFrame(buffer, on_frame);

  for (RtpPacket packet; !input.empty();) {
    // The packet outlives each round, so its timestamp and sequence add up. Flags of 6 move the
    // time on by 3600 and skip one sequence number.
    const uint8_t flags = input.U8();
    packet.marker = flags & 1;
    packet.timestamp += flags & 2 ? 3600 : 0;
    packet.sequence += flags & 4 ? 2 : 1;
    const ByteView given = input.Take(input.U8());
    const std::vector<uint8_t> payload(given.begin(), given.end());  // so that overruns show
    packet.payload = payload;
    source.order().Push(packet, {});
  }
  return 0;
}
