/*
 * Runs payloads through the audio handlers and the G.711 converters and checks the sound that
 * comes out, with ffmpeg as the reference decoder. The fixture owns one buffer: a test builds a
 * handler on it, and Feed passes a payload through and copies the result out of that same buffer.
 * Both sides are then decoded and compared, exactly where the handler keeps the coded sound and
 * within a tolerance where it codes samples anew.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <numeric>

#include "media/audio/audio_handlers.h"
#include "media/audio/g711.h"
#include "rig.h"
#include "support/allocations.h"
#include "support/ffmpeg.h"

namespace tolvik::test {
namespace {

using Samples = std::vector<int16_t>;

Bytes EveryCode() {
  Bytes codes(256);
  std::iota(codes.begin(), codes.end(), 0);
  return codes;
}

Samples Decode(const std::string& format, const Bytes& stream, int code_size = 0) {
  const DecodedAudio audio = DecodeAudio(format, stream, code_size);
  EXPECT_EQ(audio.errors, "");
  EXPECT_FALSE(audio.samples.empty());
  return audio.samples;
}

// To within what G.711 can tell apart: its steps are up to a sixteenth of the value.
void ExpectSameSound(const Samples& actual, const Samples& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    // An expected 0 may be off by 16, and 32767 by 2047 + 16 = 2063. The sample is widened to int
    // first, so the magnitude of -32768 does not overflow.
    ASSERT_NEAR(actual[i], expected[i], std::abs(expected[i]) / 16 + 16) << "sample " << i;
  }
}

TEST(G711, DecodesEveryCodeAsFfmpegDoes) {
  const Bytes codes = EveryCode();
  Samples samples(codes.size());
  EXPECT_EQ(DecodeALawBuffer(samples.data(), codes.data(), codes.size()), 512U);
  EXPECT_EQ(samples, Decode("alaw", codes));
  EXPECT_EQ(DecodeMuLawBuffer(samples.data(), codes.data(), codes.size()), 512U);
  EXPECT_EQ(samples, Decode("mulaw", codes));
}

TEST(G711, EncodesEverySampleToACodeNearIt) {
  Samples samples(0x10000);
  // The counter is an int, so storing it wraps: index 32768 holds -32768 and index 65535 holds -1.
  std::iota(samples.begin(), samples.end(), 0);
  Bytes codes(samples.size());
  // The size is in bytes: 65536 samples and one byte more, which is no whole sample and yields no
  // code.
  EXPECT_EQ(EncodeALawBuffer(codes.data(), samples.data(), 0x20001), 0x10000U);
  ExpectSameSound(Decode("alaw", codes), samples);
  EXPECT_EQ(EncodeMuLawBuffer(codes.data(), samples.data(), 0x20001), 0x10000U);
  ExpectSameSound(Decode("mulaw", codes), samples);

  // A negative sample is coded by its one's complement, so -1 differs from 0 in the sign bit
  // alone. For -31612 that is 31611, and the mu-law bias of 132 makes it 31743, one short of the
  // step at 31744.
  const struct {
    int16_t sample;
    int a_law, mu_law;
  } cases[] = {{0, 0xD5, 0xFF},
               {-1, 0x55, 0x7F},
               {32767, 0xAA, 0x80},
               {-32768, 0x2A, 0x00},
               {-31612, 0x2B, 0x01}};  // 0x00 with a two's complement
  for (const auto& c : cases) {
    EXPECT_EQ(LinearToALaw(c.sample), c.a_law) << c.sample;
    EXPECT_EQ(LinearToMuLaw(c.sample), c.mu_law) << c.sample;
  }
}

TEST(G711, ConvertsDirectlyBetweenTheLaws) {
  Bytes codes = EveryCode();
  EXPECT_EQ(MuLawToALawBuffer(codes.data(), codes.data(), codes.size()), 256U);
  ExpectSameSound(Decode("alaw", codes), Decode("mulaw", EveryCode()));

  EXPECT_EQ(MuLawToALaw(0x2F), 0x05);
  EXPECT_EQ(ALawToMuLaw(0x1A), 0x30);
  // 0xD5 decodes to 8 and not to 0, so it becomes 0xFE, which also stands for 8, and not the 0xFF
  // of a 0 sample.
  EXPECT_EQ(ALawToMuLaw(0xD5), 0xFE);
  EXPECT_EQ(ALawToMuLaw(0x55), 0x7E);
}

class Audio : public testing::Test {
 protected:
  // The handler must have been built on buffer_, since the result is read back from there.
  Bytes Feed(MediaSessionPacketHandler& handler, const Bytes& payload) {
    return Held(buffer_, Receive(handler, buffer_, payload));
  }

  template <typename Handler>
  void ExpectG726(int word_bits) {
    SCOPED_TRACE(word_bits);
    Handler handler(buffer_);
    const Bytes tone = EncodeTone("g726", word_bits);
    EXPECT_EQ(Decode("g726le", Feed(handler, tone), word_bits), Decode("g726", tone, word_bits));
    EXPECT_EQ(handler.format().encoding, AudioEncoding::kG726);
    EXPECT_EQ(handler.format().bit_rate, word_bits * 8000U);
    EXPECT_EQ(handler.format().frame_length, 4000U);
  }

  MediaBuffer buffer_{"audio", 1024, 0x10000, MediaBuffer::GrowthFactor{1.05F}};
};

TEST_F(Audio, G726SoundsTheSameInTheOtherBitOrder) {
  ExpectG726<G726_16AudioPacketHandler>(2);
  ExpectG726<G726_24AudioPacketHandler>(3);
  ExpectG726<G726_32AudioPacketHandler>(4);
  ExpectG726<G726_40AudioPacketHandler>(5);
}

TEST_F(Audio, G726LeavesAPartialGroupAlone) {
  G726_24AudioPacketHandler handler(buffer_);
  // The first three bytes hold the 3-bit codes 0 to 7 from the high bits down. Packed from the low
  // bits up they make 0xFAC688, stored lowest byte first. The last two bytes are no whole group of
  // eight codes, yet they count in the frame length: 40 bits / 3 = 13.
  EXPECT_EQ(Feed(handler, {0x05, 0x39, 0x77, 0x12, 0x34}), Bytes({0x88, 0xC6, 0xFA, 0x12, 0x34}));
  EXPECT_EQ(handler.format().frame_length, 13U);
}

TEST_F(Audio, L16OfAnySizeBecomesMuLaw) {
  L16AudioPacketHandler handler(buffer_);
  const Bytes tone = Join(std::vector(8, EncodeTone("s16be")));
  ExpectSameSound(Decode("mulaw", Feed(handler, tone)), Decode("s16be", tone));
  EXPECT_EQ(handler.format().frame_length, 64'000U);

  // 0x7FFF is 32767 and becomes 0x80; the odd byte behind it is dropped.
  EXPECT_EQ(Feed(handler, {0x7F, 0xFF, 0x80}), Bytes{0x80});
  EXPECT_EQ(Feed(handler, {0x7F}), Bytes{});
}

TEST_F(Audio, ALawBecomesMuLawAndMuLawStays) {
  PcmMuLawAudioPacketHandler a_law(buffer_, true);
  ExpectSameSound(Decode("mulaw", Feed(a_law, EveryCode())), Decode("alaw", EveryCode()));
  PcmMuLawAudioPacketHandler mu_law(buffer_, false);
  EXPECT_EQ(Feed(mu_law, EveryCode()), EveryCode());
}

// The stream is taken out of its ADTS headers and put back into them by the sizes that the
// AU headers give.
TEST_F(Audio, AacUnitsCanBeFoundByTheirHeadersAndDecoded) {
  constexpr size_t kAdtsHeaderSize = 7;
  AACAudioPacketHandler handler(buffer_);
  const Bytes tone = EncodeTone("adts");
  std::vector<ByteView> adts_headers;
  Bytes produced;
  for (ByteReader adts(tone); !adts.empty();) {
    const ByteView header = adts_headers.emplace_back(adts.Take(kAdtsHeaderSize));
    // The 13-bit length starts at bit 30 of the header, so it ends 5 bits before the end of bytes
    // 3 to 5. Bytes 0x40 0x0D 0x7F give 0x2006B after the shift and 107 after the mask. It counts
    // the header too.
    const size_t frame_length = ByteReader(header.subspan(3)).U24() >> 5 & 0x1FFF;
    const ByteView unit = adts.Take(frame_length - kAdtsHeaderSize);
    produced = Join({produced, Feed(handler, {unit.begin(), unit.end()})});
  }

  Bytes rebuilt;
  ByteReader reader(produced);
  for (const ByteView header : adts_headers) {
    ASSERT_EQ(reader.U16(), 16);
    // An AU header holds the size in its upper 13 bits and an index in the lower 3, which the
    // division drops: 0x0320 / 8 = 100.
    const ByteView unit = reader.Take(reader.U16() / 8);
    rebuilt = Join({rebuilt, {header.begin(), header.end()}, {unit.begin(), unit.end()}});
  }
  EXPECT_TRUE(reader.ok() && reader.empty());
  EXPECT_EQ(Decode("aac", rebuilt), Decode("aac", tone));
}

// ISO/IEC 13818-7 section 6.2. Some cameras leave it in front of each unit.
Bytes AdtsHeader(size_t frame_length, bool with_checksum = false, int layer = 0) {
  const Bytes header = BitWriter()
                           .U(12, 0xFFF)
                           .U(1, 0)
                           .U(2, layer)
                           .U(1, with_checksum ? 0 : 1)
                           .U(2, 1)   // AAC LC
                           .U(4, 11)  // 8000 Hz
                           .U(1, 0)
                           .U(3, 1)  // mono
                           .U(4, 0)
                           .U(13, frame_length)
                           .U(11, 0x7FF)
                           .U(2, 0)
                           .Plain();
  return with_checksum ? Join({header, {0x12, 0x34}}) : header;
}

TEST_F(Audio, AnAdtsHeaderInFrontOfAnAacUnitIsTakenOff) {
  const Bytes unit(100, 7);
  const Bytes section = {0x00, 0x10, 0x03, 0x20};  // for 100 bytes
  // A header goes only if its length matches the payload (7 + 100, or 9 + 100 with a checksum),
  // its layer is 0 and a unit follows it. Otherwise it counts as part of the unit: 107 bytes give
  // 107 * 8 = 0x0358.
  const struct {
    Bytes payload;
    Bytes produced;
  } cases[] = {
      {Join({AdtsHeader(107), unit}), Join({section, unit})},
      {Join({AdtsHeader(109, true), unit}), Join({section, unit})},
      {Join({AdtsHeader(108), unit}), Join({{0x00, 0x10, 0x03, 0x58}, AdtsHeader(108), unit})},
      {Join({AdtsHeader(107, false, 1), unit}),
       Join({{0x00, 0x10, 0x03, 0x58}, AdtsHeader(107, false, 1), unit})},
      {AdtsHeader(7), Join({{0x00, 0x10, 0x00, 0x38}, AdtsHeader(7)})},
  };
  AACAudioPacketHandler handler(buffer_);
  for (const auto& c : cases) EXPECT_EQ(Feed(handler, c.payload), c.produced);
}

TEST_F(Audio, AacUnitsThatCannotTakeAHeaderAreDropped) {
  AACAudioPacketHandler handler(buffer_);
  EXPECT_EQ(Feed(handler, Bytes(300, 7)), Join({{0x00, 0x10, 0x09, 0x60}, Bytes(300, 7)}));
  // 8191 is the most that 13 bits can hold, so one byte more leaves nothing to deliver.
  EXPECT_EQ(Feed(handler, Bytes(8191, 7)), Join({{0x00, 0x10, 0xFF, 0xF8}, Bytes(8191, 7)}));
  EXPECT_EQ(Feed(handler, Bytes(8192)), Bytes{});
  EXPECT_EQ(Feed(handler, {}), Bytes{});

  MediaBuffer small("audio", 100, 100, MediaBuffer::GrowthIncrement{0});
  AACAudioPacketHandler cramped(small);
  // The four bytes in front of the unit need room as well: 97 + 4 is over the 100 that this buffer
  // can hold, 96 + 4 just fits.
  EXPECT_EQ(Receive(cramped, small, Bytes(97)), 0U);
  EXPECT_EQ(Receive(cramped, small, Bytes(96)), 100U);
}

TEST_F(Audio, OnlyANewFrameLengthOrSampleRateIsAChangeOfFormat) {
  EXPECT_TRUE(AACAudioPacketHandler(buffer_).format_changed());
  EXPECT_TRUE(G726_32AudioPacketHandler(buffer_).format_changed());

  PcmMuLawAudioPacketHandler handler(buffer_, false);
  handler.SetSampleRate(8000);
  handler.SetChannels(2);
  EXPECT_FALSE(handler.TakeFormatChanged());
  Feed(handler, Bytes(160));
  // Taking the flag also clears it, so each check sees only what happened since the one before.
  EXPECT_TRUE(handler.TakeFormatChanged());
  Feed(handler, Bytes(160));
  EXPECT_FALSE(handler.TakeFormatChanged());
  handler.SetSampleRate(16000);
  EXPECT_TRUE(handler.TakeFormatChanged());

  handler.Reset();
  EXPECT_THAT(handler.format(), testing::FieldsAre(0, 8000, AudioEncoding::kMuLaw, 1024, 1));
}

TEST_F(Audio, APayloadCostsNoAllocation) {
  G726_40AudioPacketHandler g726(buffer_);
  L16AudioPacketHandler l16(buffer_);
  PcmMuLawAudioPacketHandler a_law(buffer_, true);
  AACAudioPacketHandler aac(buffer_);
  const Bytes payload(320);
  buffer_.Reserve(payload.size());

  const size_t before = AllocationsSoFar();
  for (auto* handler :
       std::initializer_list<MediaSessionPacketHandler*>{&g726, &l16, &a_law, &aac}) {
    // Receive is called directly because Feed would copy the result into a new Bytes, and that
    // copy would be counted.
    EXPECT_NE(Receive(*handler, buffer_, payload), 0U);
  }
  EXPECT_EQ(AllocationsSoFar(), before);
}

}  // namespace
}  // namespace tolvik::test
