#include "camera/streams/payload_data.h"

#include "camera/streams/audio_format.h"
#include "media/audio/g711.h"

namespace tolvik {
namespace {

constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kPacketTag = 0x444F4F46;   // 'FOOD' on the wire
constexpr uint32_t kNetworkTag = 0x54454E00;  // a zero byte and 'NET'
constexpr uint8_t kMuLawPayload = 0x81;
constexpr uint8_t kALawPayload = 0x82;

}  // namespace

void PayloadData::Set(ByteView samples, uint32_t audio_format, uint32_t sequence) {
  sequence_ = sequence;
  if (!IsG711(audio_format)) samples = {};
  const bool a_law = (audio_format & kAudioALaw) && !(audio_format & kAudioMuLaw);
  const auto packet_size = static_cast<uint32_t>(kHeaderSize + samples.size());

  bytes_.clear();
  ByteWriter writer(bytes_);
  for (const uint32_t word : {kHeaderSize, kPacketTag, kNetworkTag, packet_size, 0U, 0U}) {
    writer.U32LittleEndian(word);
  }
  writer.U8(a_law ? kALawPayload : kMuLawPayload).U8(1);
  bytes_.resize(kHeaderSize);

  writer.Bytes(samples);
  if (a_law) MuLawToALawBuffer(bytes_.data() + kHeaderSize, samples.data(), samples.size());
}

}  // namespace tolvik
