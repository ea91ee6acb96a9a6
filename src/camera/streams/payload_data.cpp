#include "camera/streams/payload_data.h"

#include <algorithm>

#include "camera/streams/audio_format.h"
#include "media/audio/g711.h"

namespace tolvik {
namespace {

constexpr uint32_t kHeaderSize = 64;
constexpr uint32_t kPacketTag = 0x444F4F46;   // 'FOOD' on the wire
constexpr uint32_t kNetworkTag = 0x54454E00;  // a zero byte and 'NET'
constexpr size_t kPayloadTypeOffset = 24;
constexpr uint8_t kMuLawPayload = 0x81;
constexpr uint8_t kALawPayload = 0x82;

void AppendLittleEndian(std::vector<uint8_t>& bytes, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

}  // namespace

void PayloadData::Set(ByteView samples, uint32_t audio_format, uint32_t sequence) {
  sequence_ = sequence;
  if (!IsG711(audio_format)) samples = {};
  const bool a_law = (audio_format & kAudioALaw) && !(audio_format & kAudioMuLaw);
  const auto packet_size = static_cast<uint32_t>(kHeaderSize + samples.size());

  bytes_.clear();
  for (const uint32_t word : {kHeaderSize, kPacketTag, kNetworkTag, packet_size}) {
    AppendLittleEndian(bytes_, word);
  }
  bytes_.resize(kHeaderSize + samples.size());
  bytes_[kPayloadTypeOffset] = a_law ? kALawPayload : kMuLawPayload;
  bytes_[kPayloadTypeOffset + 1] = 1;

  uint8_t* const payload = bytes_.data() + kHeaderSize;
  if (a_law) {
    MuLawToALawBuffer(payload, samples.data(), samples.size());
  } else {
    std::copy(samples.begin(), samples.end(), payload);
  }
}

}  // namespace tolvik
