// The first byte chooses the codec. Then come a value of the session description, and payloads.
#include <cstdlib>
#include <memory>

#include "media/h264/h264_handler.h"
#include "media/h265/h265_handler.h"
#include "media/video/jpeg_handler.h"
#include "media/video/mpeg4_handler.h"
#include "media_payloads.h"
#include "util/text.h"

namespace tolvik::fuzz {
namespace {

using namespace std::string_view_literals;

struct Subject {
  std::unique_ptr<VideoMediaSessionPacketHandler> handler;
  std::string_view good_payload;  // a whole key frame
};

Subject MakeSubject(uint8_t choice, MediaBuffer& video, MediaBuffer& user_data,
                    std::string_view description) {
  switch (choice % 4) {
    case 0: {
      auto handler = std::make_unique<H264PacketHandler>(video, &user_data);
      handler->SetSpropParameterSets(description);
      return {std::move(handler), "\x65\x88\x80good"};
    }
    case 1: {
      auto handler = std::make_unique<ipcam::H265PacketHandler>(video, &user_data);
      while (!description.empty()) handler->AddSpropParameterSet(TakeUntil(description, ','));
      return {std::move(handler), "\x26\x01\xAFgood"};
    }
    case 2: {
      auto handler = std::make_unique<Mpeg4PacketHandler>(video, &user_data);
      handler->SetConfigFromHex(description);
      return {std::move(handler), "\0\0\1\xB0\1\0\0\1\xB6\x10good"sv};
    }
    default:
      return {std::make_unique<JpegPacketHandler>(video), "\xFF\xD8good"};
  }
}

// As the session takes them: every frame that the payload made whole. Returns the last.
std::string_view FeedVideo(VideoMediaSessionPacketHandler& handler, MediaBuffer& video,
                           std::string_view payload, uint64_t timestamp = 0) {
  std::string_view frame = Feed(handler, video, payload, timestamp);
  if (frame.empty()) return frame;
  for (size_t size = handler.ProduceNextFrame(); size != 0; size = handler.ProduceNextFrame()) {
    if (size > video.Capacity()) std::abort();
    frame = AsText({video.Data(), size});
  }
  return frame;
}

void Run(uint8_t choice, std::string_view input) {
  MediaBuffer video = TightBuffer(0x10000);
  MediaBuffer user_data = TightBuffer(16);
  const auto [handler, good_payload] = MakeSubject(choice, video, user_data, TakePayload(input));
  while (!input.empty()) {
    const std::string_view payload = TakePayload(input);
    const uint8_t last = payload.empty() ? 0 : static_cast<uint8_t>(payload.back());
    if (last & 1) {  // with an RTP time stamp, which the last byte also gives,
      video.Release();
      const std::span<uint8_t> room = video.GetBuffer(payload.size());
      std::copy_n(payload.begin(), room.size(), room.begin());
      // and, from its next bit, as if a part had not fitted the buffer.
      const size_t cut = last & 2 ? 1000 : 0;
      size_t produced = handler->Process(room.size(), last, last >> 4, cut);
      for (; produced != 0; produced = handler->ProduceNextFrame()) {
        if (produced > video.Capacity()) std::abort();
      }
    } else {
      FeedVideo(*handler, video, payload, last);
    }
  }

  // Whatever came before, a good picture comes out, at most two pictures later. An H.265 slice
  // can be read only with its PPS; to the other codecs that unit is one more bad payload.
  FeedVideo(*handler, video, "\x44\x01\xC1");
  FeedVideo(*handler, video, good_payload);
  FeedVideo(*handler, video, good_payload);
  const std::string_view frame = FeedVideo(*handler, video, good_payload);
  if (!frame.ends_with(good_payload) || !handler->ready()) std::abort();
}

}  // namespace
}  // namespace tolvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) tolvik::fuzz::Run(data[0], tolvik::AsText({data + 1, size - 1}));
  return 0;
}
