// Every audio handler gets the same sequence of payloads.
#include "media/audio/audio_handlers.h"
#include "media_payloads.h"

namespace tolvik::fuzz {
namespace {

template <typename Handler, typename... Arguments>
void Run(std::string_view input, Arguments... arguments) {
  MediaBuffer audio = TightBuffer(200);  // small enough for a payload to fill
  Handler handler(audio, arguments...);
  while (!input.empty()) Feed(handler, audio, TakePayload(input));
}

}  // namespace
}  // namespace tolvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  const std::string_view input = AsText({data, size});
  fuzz::Run<G726_16AudioPacketHandler>(input);
  fuzz::Run<G726_24AudioPacketHandler>(input);
  fuzz::Run<G726_32AudioPacketHandler>(input);
  fuzz::Run<G726_40AudioPacketHandler>(input);
  fuzz::Run<L16AudioPacketHandler>(input);
  fuzz::Run<PcmMuLawAudioPacketHandler>(input, false);
  fuzz::Run<PcmMuLawAudioPacketHandler>(input, true);
  fuzz::Run<AACAudioPacketHandler>(input);
  return 0;
}
