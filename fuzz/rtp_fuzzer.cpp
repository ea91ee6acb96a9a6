// RTP and RTCP packets, each after a byte for its kind and one for its size, through reordering,
// the time line and the receiver reports, into a buffer of fixed size or one that grows.

#include <array>
#include <cstdlib>

#include "transport/rtp/rtp_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  using namespace tolvik::transport;
  ByteReader input({data, size});
  const uint8_t mode = input.U8();
  const PayloadFormat format{.payload_type = 96, .clock_rate = mode & 2 ? 1U : 90000U};
  RtpSource source(format, CreateDepacketiser(format),
                   mode & 1 ? Delivery::kAnyOrder : Delivery::kInOrder);

  std::array<uint8_t, 16> buffer{};
  MediaBuffer growing("fuzzed", 16, 64, MediaBuffer::GrowthFactor{1.05F});
  const bool grows = mode & 4;
  size_t packets = 0;
  size_t frames = 0;
  FramedSource::FrameHandler on_frame;
  const auto ask = [&] {
    if (grows) return source.getNextFrame(growing, on_frame);
    source.getNextFrame(buffer, on_frame);
  };
  on_frame = [&](const FrameInfo& frame) {
    if (++frames > packets) std::abort();
    if (grows && frame.size > growing.Capacity()) std::abort();
    source.NormalPlayTime(frame.presentation_time);
    ask();
  };
  ask();

  for (MonotonicTime now; !input.empty();) {
    const uint8_t kind = input.U8();
    const ByteView packet = input.Take(input.U8());
    now += std::chrono::milliseconds(kind >> 1);
    if (kind & 1) {
      const SenderReport report = FindSenderReport(packet).value_or(SenderReport{});
      source.Synchronise(report.rtp_timestamp, NtpToWallTime(report.ntp_time));
      if (BuildReceiverReport(1, source.TakeReportBlock(), AsText(packet)).size() % 4) std::abort();
    } else {
      ++packets;
      source.Receive(packet, now);
    }
    source.order().GiveUpWaiting(now);
    if (source.order().deadline() <= now) std::abort();
  }
  return 0;
}
