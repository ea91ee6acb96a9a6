#include <gmock/gmock.h>

#include <numeric>

#include "media/h264/h264_handler.h"
#include "media/h264/h264_nal.h"
#include "media/h265/h265_handler.h"
#include "media/h26x/access_unit_assembler.h"
#include "media/h26x/annex_b.h"
#include "media/h26x/pps_list.h"
#include "rig.h"
#include "support/allocations.h"
#include "support/ffmpeg.h"
#include "util/base64.h"

namespace tolvik::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// For each codec: units with no more in them than the handler reads. `mark` tells them apart.
struct H264 {
  using Handler = H264PacketHandler;
  static constexpr VideoCodec kCodec = VideoCodec::kH264;
  static constexpr size_t kPpsIds = 256;
  static constexpr bool kKeepsSei = true;

  static Bytes Slice(char type, uint8_t mark = 0xFF) {
    const uint64_t slice_type = type == 'I' ? 7 : type == 'P' ? 5 : 6;
    return BitWriter().U(8, type == 'I' ? 0x65 : 0x41).Ue({0, slice_type, 0}).U(8, mark).Nal();
  }
  static Bytes LaterSlice() { return BitWriter().U(8, 0x41).Ue({120, 5, 0}).Nal(); }
  static Bytes LaterKeySlice() { return BitWriter().U(8, 0x65).Ue({120, 7, 0}).Nal(); }
  static Bytes Pps(uint64_t id, uint8_t mark = 0xFF) {
    return BitWriter().U(8, 0x68).Ue({id, 0}).U(8, mark).Nal();
  }
  // What goes before the PPS units. This SPS is for 32 x 48.
  static std::vector<Bytes> SequenceHeaders() {
    return {BitWriter().U(32, 0x6742001E).Ue({0, 0, 2, 1}).U(1, 0).Ue({1, 2}).U(4, 0b1100).Nal()};
  }
  static Bytes Sei() { return Join({{0x06}, Bytes(20, 5)}); }
  static std::vector<Bytes> UnitsWithoutAPicture() {
    return {{0x09, 0xF0}, {0x0A}, {0x0B}, {0x0C, 0xFF, 0x80}, {0x6E, 0x80, 0x80}, {0, 0, 7}};
  }
  static std::vector<Bytes> DamagedSlices() {
    return {{0x65}, {0x41, 0x80}, {0x41, 0, 0, 0, 0, 1}};
  }

  static bool IsSlice(const Bytes& unit) { return (unit[0] & 0x1B) == 1; }
  static bool IsParameterSet(const Bytes& unit) { return unit[0] == 0x67 || unit[0] == 0x68; }
  static void Describe(Handler& handler, const std::vector<Bytes>& parameter_sets) {
    std::string text;
    for (const Bytes& unit : parameter_sets) text += Base64Encode(unit) + ",";
    handler.SetSpropParameterSets(text);
  }
};

struct H265 {
  using Handler = ipcam::H265PacketHandler;
  static constexpr VideoCodec kCodec = VideoCodec::kH265;
  static constexpr size_t kPpsIds = 64;
  static constexpr bool kKeepsSei = false;

  static BitWriter Unit(unsigned type) { return BitWriter().U(7, type).U(9, 1); }

  static Bytes Slice(char type, uint8_t mark = 0xFF) {
    if (type == 'I') return Unit(19).Flags({1, 0}).Ue({0, 2}).U(8, mark).Nal();
    return Unit(1).U(1, 1).Ue({0, type == 'P' ? 1U : 0U}).U(8, mark).Nal();
  }
  static Bytes LaterSlice() { return Unit(1).U(8, 0x55).Nal(); }
  static Bytes LaterKeySlice() { return Unit(19).U(8, 0x55).Nal(); }
  static Bytes Pps(uint64_t id, uint8_t mark = 0xFF) {
    return Unit(34).Ue({id, 0}).U(5, 0).U(8, mark).Nal();
  }
  static Bytes Sps(uint64_t width, uint64_t height) {
    return Unit(33).U(8, 1).U(96, 0).Ue({0, 1, width, height}).Nal();
  }
  static std::vector<Bytes> SequenceHeaders() { return {Unit(32).Nal(), Sps(32, 48)}; }
  static Bytes Sei() { return Join({Unit(39).Plain(), Bytes(20, 5)}); }
  static std::vector<Bytes> UnitsWithoutAPicture() {
    std::vector<Bytes> units;
    for (const unsigned type : {10, 22, 35, 36, 37, 38, 40, 63}) {
      units.push_back(Unit(type).U(8, 0xFF).Nal());
    }
    return units;
  }
  static std::vector<Bytes> DamagedSlices() {
    return {
        {0x02}, {0x02, 0x01}, {0x02, 0x01, 0x80}, Unit(1).U(1, 1).Ue({0, 3}).Nal(), LaterSlice()};
  }

  static bool IsSlice(const Bytes& unit) { return unit[0] >> 1 < 32; }
  static bool IsParameterSet(const Bytes& unit) { return unit[0] >> 1 >= 32 && unit[0] >> 1 <= 34; }
  static void Describe(Handler& handler, const std::vector<Bytes>& parameter_sets) {
    for (const Bytes& unit : parameter_sets) {
      handler.AddSpropParameterSet(Base64Encode(Join({unit, {0, 0}})));
    }
  }
};

// The handler keeps up to two pictures back; these push them out.
template <typename Codec>
void Flush(VideoRig<typename Codec::Handler>& rig) {
  rig.Feed(Codec::Slice('P'));
  if (rig.delivered.types.find('B') != std::string::npos) rig.Feed(Codec::Slice('P'));
}

template <typename Codec>
Bytes KeyFrame(const std::vector<Bytes>& further_units) {
  return Join({AnnexB(Codec::SequenceHeaders()), AnnexB(further_units)});
}

struct Clip {
  const char* name;
  ClipOptions options;
  const char* types;
  const char* format;
};

template <typename Codec>
void ExpectSamePictures(const Clip& clip) {
  const Bytes stream = EncodeClip(Codec::kCodec, clip.options);
  const std::vector<Bytes> units = SplitNalUnits(stream);
  VideoRig<typename Codec::Handler> rig;
  rig.FeedAll(units);
  Flush<Codec>(rig);

  EXPECT_EQ(rig.delivered.types, clip.types);
  EXPECT_EQ(rig.Format(), clip.format);
  const DecodedVideo decoded = DecodeVideo(Codec::kCodec, Join(rig.delivered.frames));
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(decoded.checksums.size(), 12U);
  EXPECT_EQ(decoded.checksums, DecodeVideo(Codec::kCodec, stream).checksums);

  // Make sure that the encoder did as it was asked.
  const std::string& params = clip.options.encoder_params;
  if (params.find("slices=3") != std::string::npos) {
    EXPECT_EQ(std::ranges::count_if(units, Codec::IsSlice), 36);
  }
  if (params.find("nal-hrd=cbr") != std::string::npos) {
    EXPECT_GE(std::ranges::count(units, 0x0C, [](const Bytes& unit) { return unit[0]; }), 6);
  }
}

std::string ClipName(const testing::TestParamInfo<Clip>& info) { return info.param.name; }

constexpr const char* kWithoutB = "IPPPPPIPPPPP";
constexpr const char* kWithB = "IPBBPBIPBBPB";

const Clip kH264Clips[] = {
    {"SlicesAndDelimiters", {.encoder_params = "slices=3:aud=1"}, kWithoutB, "176x144@25"},
    {"BPictures", {.frame_rate = 15, .b_pictures = 2}, kWithB, "176x144@15"},
    {"Filler",
     {.encoder_params = "nal-hrd=cbr:bitrate=2000:vbv-maxrate=2000:vbv-bufsize=200"},
     kWithoutB,
     "176x144@25"},
    {"CroppedBaselineWithoutAFixedRate",
     {.width = 170,
      .height = 130,
      .encoder_params = "force-cfr=0",
      .extra_arguments = {"-profile:v", "baseline"}},
     kWithoutB,
     "170x130@30"},
    {"Interlaced422",
     {.height = 136,
      .encoder_params = "interlaced=1:overscan=show:colorprim=bt709:chromaloc=1",
      .extra_arguments = {"-pix_fmt", "yuv422p", "-vf", "setsar=7/5"}},
     kWithoutB,
     "176x136@25"},
    {"Predictive444",
     {.width = 170, .extra_arguments = {"-pix_fmt", "yuv444p"}},
     kWithoutB,
     "170x144@25"},
};

const Clip kH265Clips[] = {
    {"SlicesAndDelimiters",
     {.encoder_params = "slices=3:ctu=16:aud=1:hash=1"},
     kWithoutB,
     "176x144@25"},
    {"BPicturesInASubLayer",
     {.frame_rate = 15, .b_pictures = 2, .encoder_params = "temporal-layers=1"},
     kWithB,
     "176x144@15"},
    {"CroppedWithHrd",
     {.height = 140,
      .encoder_params = "hrd=1:bitrate=200:vbv-maxrate=200:vbv-bufsize=200:scaling-list=default"},
     kWithoutB,
     "176x144@25"},
};

class H264Clip : public testing::TestWithParam<Clip> {};
TEST_P(H264Clip, DecodesToTheSamePictures) { ExpectSamePictures<H264>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Real, H264Clip, testing::ValuesIn(kH264Clips), ClipName);

class H265Clip : public testing::TestWithParam<Clip> {};
TEST_P(H265Clip, DecodesToTheSamePictures) { ExpectSamePictures<H265>(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Real, H265Clip, testing::ValuesIn(kH265Clips), ClipName);

// The search looks at blocks of bytes, so each start code is put at every place in the first
// blocks and the tail, among zeros that begin none, for both widths of vector.
TEST(AnnexB, TheFirstStartCodeIsFoundWhereverItStands) {
  std::vector<size_t> sizes(49);
  std::iota(sizes.begin(), sizes.end(), 0);
  sizes.insert(sizes.end(), {127, 128, 129, 130, 131, 255, 256, 257, 258, 300});
  for (size_t (*const find)(ByteView) : {FindStartCodePrefix, FindStartCodePrefixInNarrowVectors}) {
    for (const size_t size : sizes) {
      Bytes bytes(size);
      for (size_t n = 0; n < size; ++n) bytes[n] = n % 5 == 0 ? 0 : n % 7 == 0 ? 1 : 0x80;
      ASSERT_EQ(find(bytes), size) << size;
      for (size_t at = 0; at + 3 <= size; ++at) {
        Bytes with = bytes;
        std::copy_n(Bytes{0, 0, 1}.begin(), 3, with.begin() + static_cast<ptrdiff_t>(at));
        Bytes without = with;
        without[at + 2] = 2;
        ASSERT_EQ(find(with), at) << size;
        ASSERT_EQ(find(without), size) << at;
        ASSERT_EQ(FindLastStartCodePrefix(Join({with, {0x80}, with})), at + size + 1);
      }
    }
    EXPECT_EQ(find(Bytes{0, 0, 0, 0, 1}), 2U);
  }
}

template <typename Codec>
class AccessUnits : public testing::Test, public VideoRig<typename Codec::Handler> {};

using Codecs = testing::Types<H264, H265>;
TYPED_TEST_SUITE(AccessUnits, Codecs, );

TYPED_TEST(AccessUnits, AStreamJoinedMidwayDecodesFromItsFirstFrame) {
  const Bytes stream = EncodeClip(TypeParam::kCodec, {.pictures = 18, .b_pictures = 2});
  std::vector<Bytes> parameter_sets;
  std::vector<Bytes> slices;
  for (const Bytes& unit : SplitNalUnits(stream)) {
    if (TypeParam::IsSlice(unit)) slices.push_back(unit);
    if (TypeParam::IsParameterSet(unit) && slices.empty()) parameter_sets.push_back(unit);
  }
  TypeParam::Describe(this->handler, parameter_sets);
  this->FeedAll({slices.begin() + 1, slices.end()});
  Flush<TypeParam>(*this);

  ASSERT_EQ(this->delivered.types, kWithB);
  const std::vector<std::string> all = DecodeVideo(TypeParam::kCodec, stream).checksums;
  const DecodedVideo decoded = DecodeVideo(TypeParam::kCodec, Join(this->delivered.frames));
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(decoded.checksums, std::vector(all.begin() + 6, all.end()));
  EXPECT_EQ(this->delivered.frames[6], Join({AnnexB(parameter_sets), AnnexB({slices[12]})}));
}

TYPED_TEST(AccessUnits, TheFirstFrameDeliveredIsTheKeyFrameAlsoAfterAReset) {
  this->FeedAll(TypeParam::SequenceHeaders());
  for (int round = 0; round < 2; ++round) {
    for (const char type : {'P', 'P', 'I', 'P', 'P'}) this->Feed(TypeParam::Slice(type));
    this->handler.Reset();
    EXPECT_EQ(this->Format(), "-1x-1@-1");
  }
  EXPECT_EQ(this->delivered.types, "IPIP");
  EXPECT_EQ(this->delivered.frames.at(2), KeyFrame<TypeParam>({TypeParam::Slice('I')}));
}

TYPED_TEST(AccessUnits, OnlyTheNextPictureEndsAPicture) {
  const Bytes first = TypeParam::Slice('I');
  const Bytes later = TypeParam::LaterSlice();
  this->Feed(later);
  this->FeedAll(TypeParam::SequenceHeaders());
  this->Feed(TypeParam::Pps(0));
  this->Feed(first, 1000);
  this->FeedAll(TypeParam::UnitsWithoutAPicture());
  this->Feed(later, 1000);
  this->FeedAll(TypeParam::DamagedSlices());
  this->Feed(TypeParam::Sei());
  this->Feed({});
  EXPECT_EQ(this->handler.Process(this->video.Capacity() + 1, 0), 0U);
  EXPECT_THAT(this->delivered.frames, IsEmpty());

  EXPECT_EQ(this->Feed(TypeParam::Slice('P'), 1040),
            KeyFrame<TypeParam>({TypeParam::Pps(0), first, later}));
  EXPECT_THAT(this->delivered.timestamps, ElementsAre(1000));
  EXPECT_EQ(this->Format(), "32x48@30");
  EXPECT_TRUE(this->handler.TakeFormatChanged());

  this->FeedAll(TypeParam::SequenceHeaders());
  const Bytes predicted = AnnexB({TypeParam::Slice('P')});
  EXPECT_EQ(this->Feed(first),
            TypeParam::kKeepsSei ? Join({AnnexB({TypeParam::Sei()}), predicted}) : predicted);
  EXPECT_FALSE(this->handler.TakeFormatChanged());
}

// All slices of a picture share its RTP time stamp. What is left of a key picture whose first slice
// was lost goes out as a picture of its own, and not as one that a recording could start from.
TYPED_TEST(AccessUnits, TheRestOfAKeyPictureWhoseFirstSliceWasLostIsNoKeyFrame) {
  constexpr uint32_t kTicks = 3600;
  const Bytes key = TypeParam::Slice('I');
  const Bytes later_key = TypeParam::LaterKeySlice();
  this->FeedAll(TypeParam::SequenceHeaders());
  this->Feed(TypeParam::Pps(0));
  this->Feed(key, 0, 0);
  this->Feed(later_key, 0, 0);
  this->Feed(later_key, 40, kTicks);  // the first slice of this picture was lost
  this->Feed(TypeParam::Slice('P'), 80, 2 * kTicks);
  this->Feed(TypeParam::Slice('P'), 120, 3 * kTicks);

  EXPECT_EQ(this->delivered.types, "IPP");
  ASSERT_EQ(this->delivered.frames.size(), 3U);
  EXPECT_EQ(this->delivered.frames[0], KeyFrame<TypeParam>({TypeParam::Pps(0), key, later_key}));
  EXPECT_EQ(this->delivered.frames[1], AnnexB({later_key}));
  EXPECT_THAT(this->delivered.timestamps, ElementsAre(0, 40, 80));
}

TYPED_TEST(AccessUnits, TimeStampsAndTagsChangePlacesOnceBPicturesAppear) {
  const std::pair<char, uint8_t> pictures[] = {{'I', 0}, {'P', 3}, {'B', 1}, {'B', 2}, {'P', 6},
                                               {'B', 4}, {'B', 5}, {'P', 9}, {'B', 7}};
  for (const auto& [type, time] : pictures) {
    this->handler.SetFrameTag(100 + time);
    this->Feed(TypeParam::Slice(type, time), time);
  }
  EXPECT_EQ(this->delivered.types, "IPBBPBB");
  EXPECT_THAT(this->delivered.timestamps, ElementsAre(0, 3, 1, 2, 4, 5, 6));
  EXPECT_THAT(this->delivered.tags, ElementsAre(100, 103, 101, 102, 104, 105, 106));
  EXPECT_EQ(this->delivered.frames.at(4), AnnexB({TypeParam::Slice('P', 6)}));
}

TYPED_TEST(AccessUnits, AKeyFrameCarriesTheNewestPpsOfEachId) {
  const auto pps = TypeParam::Pps;
  this->FeedAll(TypeParam::SequenceHeaders());
  this->FeedAll({pps(0, 1), pps(1, 1), pps(0, 2), pps(0, 1), pps(1, 3), pps(1, 3)});
  this->FeedAll({pps(TypeParam::kPpsIds, 4), First(pps(0, 4), 1), Join({pps(0, 4), Bytes(5000)})});
  this->Feed(TypeParam::Slice('I'));
  EXPECT_EQ(this->Feed(TypeParam::Slice('P')),
            KeyFrame<TypeParam>({pps(0, 1), pps(1, 3), TypeParam::Slice('I')}));
}

TYPED_TEST(AccessUnits, SeiGoesToTheUserDataBufferAsFarAsItFits) {
  this->Feed(TypeParam::Sei());
  EXPECT_TRUE(this->handler.user_data_ready());
  EXPECT_EQ(Held(this->user_data, 16), First(TypeParam::Sei(), 16));
  this->Feed(TypeParam::Slice('P'));
  EXPECT_FALSE(this->handler.user_data_ready());

  typename TypeParam::Handler without_buffer(this->video);
  Receive(without_buffer, this->video, TypeParam::Sei());
  EXPECT_FALSE(without_buffer.user_data_ready());
}

TYPED_TEST(AccessUnits, ARunningStreamAllocatesNothing) {
  const std::vector<Bytes> units =
      SplitNalUnits(EncodeClip(TypeParam::kCodec, {.b_pictures = 2, .encoder_params = "slices=2"}));
  TypeParam::Describe(this->handler, {TypeParam::Pps(5)});
  size_t frames = 0;
  const auto count_allocations = [&](int rounds) {
    const size_t before = AllocationsSoFar();
    frames = 0;
    for (; rounds > 0; --rounds) {
      for (const Bytes& unit : units) frames += Receive(this->handler, this->video, unit) != 0;
    }
    return AllocationsSoFar() - before;
  };
  EXPECT_GT(count_allocations(3), 0U);
  EXPECT_EQ(count_allocations(100), 0U);
  EXPECT_EQ(frames, 1200U);
}

// Whether each unit comes behind a start code, or inside another unit's header, the units are taken
// apart in storage that stays.
TYPED_TEST(AccessUnits, AStreamWithStartCodesAllocatesNothing) {
  const size_t header_size = TypeParam::kCodec == VideoCodec::kH264 ? 1 : 2;
  std::vector<Bytes> framed;
  std::vector<Bytes> inside;
  for (const Bytes& unit : SplitNalUnits(EncodeClip(TypeParam::kCodec))) {
    framed.push_back(Join({{0, 0, 0, 1}, unit}));
    inside.push_back(Join({First(unit, header_size), {0, 0, 1}, unit}));
  }
  for (const std::vector<Bytes>* payloads : {&framed, &inside}) {
    const auto count_allocations = [&](int rounds) {
      const size_t before = AllocationsSoFar();
      for (; rounds > 0; --rounds) {
        for (const Bytes& payload : *payloads) Receive(this->handler, this->video, payload);
      }
      return AllocationsSoFar() - before;
    };
    count_allocations(3);
    EXPECT_EQ(count_allocations(100), 0U);
  }
}

// No NAL unit holds a start code, so wherever one stands a unit ends: in front of a unit, between
// units, or inside one after its header, where some cameras put the rest of a key picture.
TYPED_TEST(AccessUnits, AStartCodeAnywhereInAPayloadEndsAUnit) {
  const std::vector<Bytes> sets = TypeParam::SequenceHeaders();
  const Bytes pps = TypeParam::Pps(0);
  const Bytes key = TypeParam::Slice('I');
  const Bytes later = TypeParam::LaterKeySlice();
  const Bytes expected = KeyFrame<TypeParam>({pps, key, later});
  const Bytes four = {0, 0, 0, 1};
  const Bytes three = {0, 0, 1};
  const std::vector<std::vector<Bytes>> framings = {
      // The parameter sets with the first unit's header and no start code in front, the slices
      // after them or alone.
      {Join({sets[0], four, sets.back(), three, pps, three, key, four, later})},
      {Join({sets[0], four, sets.back(), four, pps}), key, later},
      {Join({sets[0], four, sets.back(), four, pps}), Join({key, three, later})},
      // Start codes in front of each unit, of either length, and trailing zeros.
      {AnnexB(sets), Join({three, pps, {0, 0}}), Join({three, key, four, later, {0}})},
  };
  for (const std::vector<Bytes>& payloads : framings) {
    SCOPED_TRACE(&payloads - framings.data());
    VideoRig<typename TypeParam::Handler> rig;
    rig.FeedAll(payloads);
    EXPECT_EQ(rig.Feed(TypeParam::Slice('P')), expected);
    EXPECT_EQ(rig.delivered.types, "I");
    EXPECT_EQ(rig.Format(), "32x48@30");
  }
}

// Whatever the mix of framings, pictures leave in the order in which they came.
TYPED_TEST(AccessUnits, MixedFramingsKeepDecodingOrder) {
  const Bytes key = KeyFrame<TypeParam>({TypeParam::Pps(0), TypeParam::Slice('I')});
  this->Feed(key, 0);
  this->Feed(TypeParam::Slice('P', 1), 40);
  this->Feed(Join({{0, 0, 0, 1}, TypeParam::Slice('P', 2)}), 80);
  this->Feed(key, 120);
  this->Feed(TypeParam::Slice('P', 3), 160);
  this->Feed(TypeParam::Slice('P', 4), 200);
  EXPECT_EQ(this->delivered.types, "IPPIP");
  EXPECT_THAT(this->delivered.timestamps, ElementsAre(0, 40, 80, 120, 160));
  EXPECT_EQ(this->delivered.frames[2], AnnexB({TypeParam::Slice('P', 2)}));
  EXPECT_EQ(this->delivered.frames[3], key);
}

// Each picture that a payload ends goes out, in order; none of those before the first key frame.
TYPED_TEST(AccessUnits, APayloadMayEndSeveralPictures) {
  const Bytes key = KeyFrame<TypeParam>({TypeParam::Pps(0), TypeParam::Slice('I')});
  this->Feed(TypeParam::Slice('P', 1));
  this->Feed(Join({TypeParam::Slice('P', 2), {0, 0, 1}, key}));
  this->Feed(
      AnnexB({TypeParam::Slice('P', 3), TypeParam::Slice('P', 4), TypeParam::Slice('P', 5)}));
  this->Feed(TypeParam::Slice('P', 6));
  EXPECT_EQ(this->delivered.types, "IPPP");
  EXPECT_THAT(this->delivered.frames,
              ElementsAre(key, AnnexB({TypeParam::Slice('P', 3)}),
                          AnnexB({TypeParam::Slice('P', 4)}), AnnexB({TypeParam::Slice('P', 5)})));

  // A picture of which nothing fitted its frame holds up none behind it. This one fills the buffer,
  // and its start code takes its frame past that.
  const Bytes seventh = TypeParam::Slice('P', 7);
  this->Feed(Join({seventh, Bytes(this->video.maximum_size() - seventh.size(), 0x55)}));
  this->Feed(AnnexB({TypeParam::Slice('P', 8), TypeParam::Slice('P', 9)}));
  EXPECT_EQ(this->delivered.types, "IPPPPP");
  EXPECT_EQ(this->delivered.frames.back(), AnnexB({TypeParam::Slice('P', 8)}));
}

// However many pictures a payload ends, all go out in order, and the handler holds no more than a
// few frames at a time: their frames come from the pool and go back to it one by one.
TYPED_TEST(AccessUnits, APayloadOfManyPicturesHoldsAFewFramesAtATime) {
  constexpr size_t kPictures = 100'000;
  this->Feed(KeyFrame<TypeParam>({TypeParam::Pps(0), TypeParam::Slice('I')}));
  Bytes payload;
  for (size_t n = 0; n < kPictures; ++n) {
    const Bytes slice = Join({{0, 0, 1}, TypeParam::Slice('P', static_cast<uint8_t>(n))});
    payload.insert(payload.end(), slice.begin(), slice.end());
  }
  // The key frame, and then each picture but the last, which waits for the next.
  std::vector<Bytes> expected = {KeyFrame<TypeParam>({TypeParam::Pps(0), TypeParam::Slice('I')})};
  for (int mark = 0; mark < 256; ++mark) {
    expected.push_back(AnnexB({TypeParam::Slice('P', static_cast<uint8_t>(mark))}));
  }
  const size_t before = AllocationsSoFar();
  size_t frames = 0;
  bool in_order = true;
  for (size_t size = Receive(this->handler, this->video, payload); size != 0;
       size = this->handler.ProduceNextFrame(), ++frames) {
    const Bytes& frame = expected[frames == 0 ? 0 : 1 + (frames - 1) % 256];
    in_order = in_order && std::equal(frame.begin(), frame.end(), this->video.Data(),
                                      this->video.Data() + size);
  }
  EXPECT_LT(AllocationsSoFar() - before, 16U);
  EXPECT_EQ(frames, kPictures);
  EXPECT_TRUE(in_order);
}

// Nor does such a payload leave it more frames for the large pictures that follow to grow: no more
// than three are in use at a time, and the pool keeps no more of a type than were in use at once.
TYPED_TEST(AccessUnits, AfterAPayloadOfManyPicturesLargeOnesGrowAFewFramesOfEachType) {
  constexpr size_t kLargest = 3'900'000;
  const auto slice = [](char type, size_t size) {
    Bytes unit = TypeParam::Slice(type);
    unit.resize(std::max(size, unit.size()), 0x55);
    return Join({{0, 0, 1}, unit});
  };
  const int64_t before = BlockBytesInUse();
  {
    VideoRig<typename TypeParam::Handler> rig;
    Bytes payload;
    for (int n = 0; n < 30; ++n) payload = Join({payload, slice("IPB"[n % 3], 0)});
    rig.Feed(payload);
    size_t large = 0;
    for (int n = 0; n < 36; ++n) {
      rig.Feed(slice("IPB"[n % 3], kLargest));
      large += std::ranges::count(rig.delivered.frames, 4 + kLargest, &Bytes::size);
      rig.delivered = {};
    }
    EXPECT_EQ(large, 34U);  // the last two wait for the next pictures
    const int64_t held = BlockBytesInUse() - before - static_cast<int64_t>(rig.video.Capacity());
    // A frame that grows takes half as much again as it needs, up to the most a frame may hold.
    EXPECT_LT(held, 4 * 0x400000) << held * 1.0 / kLargest << " times the largest";
  }
}

// Where nothing of a key picture fitted its frame, no frame goes out, not even one of the
// parameter sets that went in front of it, and the stream waits for a key picture that fits; it
// gets the parameter sets that were not delivered. One whose first slice did not fit starts the
// stream with the first that does.
TYPED_TEST(AccessUnits, AKeyPictureOfWhichNothingFittedGoesNowhere) {
  const Bytes pps = TypeParam::Pps(0);
  const Bytes key = TypeParam::Slice('I');
  const Bytes filling = Join({key, Bytes(this->video.maximum_size() - key.size(), 0x55)});
  const Bytes later = TypeParam::LaterKeySlice();
  const struct {
    std::vector<Bytes> payloads;
    Bytes first;
  } cases[] = {
      {{filling, TypeParam::Slice('P'), key}, KeyFrame<TypeParam>({pps, key})},
      {{filling, later}, KeyFrame<TypeParam>({pps, later})},
  };
  for (const auto& [payloads, first] : cases) {
    SCOPED_TRACE(&first - &cases[0].first);
    VideoRig<typename TypeParam::Handler> rig;
    rig.FeedAll(TypeParam::SequenceHeaders());
    rig.Feed(pps);
    rig.Feed(payloads[0]);
    const auto picture = rig.handler.TakeOversizePicture();
    EXPECT_FALSE(picture);  // known only once the next picture begins
    rig.Feed(payloads[1]);
    EXPECT_EQ(rig.handler.ready(), payloads.size() == 2);
    if (payloads.size() > 2) {
      const auto noted = rig.handler.TakeOversizePicture();
      ASSERT_TRUE(noted);
      EXPECT_EQ(noted->size, KeyFrame<TypeParam>({pps}).size() + 4 + filling.size());
      EXPECT_EQ(noted->limit, 0x400000U);
      rig.Feed(payloads[2]);
    }
    rig.Feed(TypeParam::Slice('P', 1));
    EXPECT_EQ(rig.delivered.types, "I");
    ASSERT_FALSE(rig.delivered.frames.empty());
    EXPECT_EQ(rig.delivered.frames[0], first);
  }
}

// No more than 64 KiB of parameter sets go in front of a key picture, and the first time that more
// wait it is noted. A sequence or video parameter set longer than a PPS may be is taken for
// damaged.
TYPED_TEST(AccessUnits, AKeyFrameHoldsNoMoreParameterSetsThanAreSound) {
  const Bytes key = TypeParam::Slice('I');
  this->FeedAll(TypeParam::SequenceHeaders());
  std::vector<Bytes> all;
  for (uint64_t id = 0; id < TypeParam::kPpsIds; ++id) {
    Bytes pps = TypeParam::Pps(id);
    pps.resize(4000, 0x80);
    all.push_back(pps);
  }
  this->FeedAll(all);
  this->Feed(key);
  this->Feed(TypeParam::Slice('P'));
  ASSERT_EQ(this->delivered.frames.size(), 1U);
  const Bytes& frame = this->delivered.frames[0];
  EXPECT_LE(frame.size(), AccessUnitAssembler::kMostParameterSets + 4 + key.size());
  const size_t parameter_sets = frame.size() - 4 - key.size();
  EXPECT_EQ(First(frame, parameter_sets), First(KeyFrame<TypeParam>(all), parameter_sets));
  const std::optional<size_t> noted = this->handler.TakeLeftOutParameterSets();
  ASSERT_TRUE(noted);
  EXPECT_EQ(*noted, KeyFrame<TypeParam>(all).size());

  VideoRig<typename TypeParam::Handler> rig;
  std::vector<Bytes> damaged = TypeParam::SequenceHeaders();
  for (Bytes& unit : damaged) unit.resize(kMaximumParameterSetSize + 1, 0x80);
  rig.FeedAll(TypeParam::SequenceHeaders());
  rig.FeedAll(damaged);
  rig.Feed(TypeParam::Pps(0));
  rig.Feed(key);
  rig.Feed(TypeParam::Slice('P'));
  ASSERT_EQ(rig.delivered.frames.size(), 1U);
  EXPECT_EQ(rig.delivered.frames[0], KeyFrame<TypeParam>({TypeParam::Pps(0), key}));
}

// A key picture gets the parameter sets that came since the last key frame went out, and the older
// ones again once the camera has sent as many bytes as they take. So a camera whose key pictures
// are far larger than its parameter sets has them in every key frame, while one of tiny key
// pictures behind large parameter sets makes the host take no more than about twice what it sent.
// Each payload came in an RTP packet, with 12 bytes of header, more than the start code it gets
// here.
TYPED_TEST(AccessUnits, TheHostTakesNoMoreThanAboutTwiceWhatTheCameraSent) {
  constexpr size_t kRtpHeaderSize = 12;
  std::vector<Bytes> large = TypeParam::SequenceHeaders();
  for (uint64_t id = 0; id < TypeParam::kPpsIds; ++id) {
    large.push_back(TypeParam::Pps(id));
    large.back().resize(4000, 0x80);
  }
  std::vector<Bytes> small = TypeParam::SequenceHeaders();
  small.push_back(TypeParam::Pps(0));
  const Bytes tiny = TypeParam::Slice('I');
  const Bytes real = Join({tiny, Bytes(2000, 0x55)});
  const struct {
    const char* name;
    const std::vector<Bytes>& sets;
    bool described;
    bool behind_start_codes;  // or alone
    bool before_each;         // or once, ahead of the first key picture
    const Bytes& key;
    size_t keys;
    bool every_frame_has_them;
  } cases[] = {
      {"large sets once, tiny key pictures", large, false, true, false, tiny, 50'000, false},
      {"large sets alone once, tiny key pictures", large, false, false, false, tiny, 50'000, false},
      {"large sets described, tiny key pictures", large, true, false, false, tiny, 50'000, false},
      {"large sets before every tiny key picture", large, false, true, true, tiny, 20, true},
      {"small sets once, larger key pictures", small, false, false, false, real, 100, true},
      {"small sets described, larger key pictures", small, true, false, false, real, 100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoRig<typename TypeParam::Handler> rig;
    std::vector<Bytes> fitting;  // as many as go in front of a key picture
    for (size_t size = 0; const Bytes& unit : c.sets) {
      size += 4 + unit.size();
      if (size <= AccessUnitAssembler::kMostParameterSets) fitting.push_back(unit);
    }
    const Bytes whole = Join({AnnexB(fitting), AnnexB({c.key})});
    size_t sent = 0;
    size_t taken = 0;
    size_t frames = 0;
    size_t with_sets = 0;
    size_t broken = 0;  // of those that should have had them all
    const auto send = [&](const Bytes& payload) {
      sent += kRtpHeaderSize + payload.size();
      for (size_t size = Receive(rig.handler, rig.video, payload); size != 0;
           size = rig.handler.ProduceNextFrame()) {
        taken += size;
        ++frames;
        with_sets += size > 4 + c.key.size();
        broken += c.every_frame_has_them && Held(rig.video, size) != whole;
      }
    };
    if (c.described) {
      TypeParam::Describe(rig.handler, c.sets);
      for (const Bytes& unit : c.sets) sent += unit.size();
    }
    for (size_t n = 0; n < c.keys; ++n) {
      if (n == 0 ? !c.described : c.before_each) {
        for (const Bytes& unit : c.sets) send(c.behind_start_codes ? AnnexB({unit}) : unit);
      }
      send(c.key);
    }
    EXPECT_EQ(frames, c.keys - 1);  // the last waits for the next picture
    EXPECT_LE(taken, 2 * sent) << taken * 1.0 / sent << " times what was sent";
    EXPECT_EQ(broken, 0U);
    if (!c.every_frame_has_them) {
      // The first, and then about one for each 64 KiB that came.
      EXPECT_GE(with_sets,
                1 + c.keys * c.key.size() / (2 * AccessUnitAssembler::kMostParameterSets));
      EXPECT_LE(with_sets, 1 + c.keys * c.key.size() / AccessUnitAssembler::kMostParameterSets);
    }
  }
}

// A parameter set that came since the last key frame goes in front of the next however small it
// is: a decoder that follows the stream needs it. The sequence set that went before stays out, and
// the picture's size and rate stay those that it gave.
TYPED_TEST(AccessUnits, ANewerPpsGoesInFrontOfTheNextKeyPictureHoweverSmall) {
  std::vector<Bytes> sets = TypeParam::SequenceHeaders();
  sets.back().resize(4000, 0x80);
  const Bytes key = TypeParam::Slice('I');
  const Bytes older = TypeParam::Pps(0, 1);
  const Bytes newer = TypeParam::Pps(0, 2);
  this->FeedAll(sets);
  this->FeedAll({older, key, key});
  EXPECT_TRUE(this->handler.TakeFormatChanged());
  this->FeedAll({newer, key, key});
  EXPECT_THAT(this->delivered.frames, ElementsAre(Join({AnnexB(sets), AnnexB({older, key})}),
                                                  AnnexB({key}), AnnexB({newer, key})));
  EXPECT_EQ(this->Format(), "32x48@30");
  EXPECT_FALSE(this->handler.TakeFormatChanged());
}

// A unit that its buffer could not hold whole is left out, and the picture noted with the limit of
// a frame, which is the buffer's.
TYPED_TEST(AccessUnits, TheUnitThatItsBufferCutIsLeftOut) {
  const Bytes pps = TypeParam::Pps(0);
  const Bytes key = TypeParam::Slice('I');
  const Bytes later = TypeParam::LaterKeySlice();
  const Bytes units = Join({AnnexB(TypeParam::SequenceHeaders()), AnnexB({pps, key, later})});
  const struct {
    Bytes payload;
    Bytes frame;  // then
    size_t limit;
  } cases[] = {
      {units, KeyFrame<TypeParam>({pps, key}), 0x400000},
      {Join({units, {0, 0, 0, 1}}), KeyFrame<TypeParam>({pps, key, later}), 0x400000},
      {later, KeyFrame<TypeParam>({pps, key}), 0x400000},
  };
  for (const auto& [payload, frame, limit] : cases) {
    SCOPED_TRACE(&payload - &cases[0].payload);
    VideoRig<typename TypeParam::Handler> rig;
    if (payload == later) {
      rig.Feed(Join({AnnexB(TypeParam::SequenceHeaders()), AnnexB({pps, key})}));
    }
    std::copy(payload.begin(), payload.end(), rig.video.Reserve(payload.size()));
    EXPECT_EQ(rig.handler.Process(payload.size(), 0, 0, 1000), 0U);
    const auto picture = rig.handler.TakeOversizePicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size, (payload == later ? 4 : 0) + payload.size() + 1000);
    EXPECT_EQ(picture->limit, limit);
    EXPECT_EQ(rig.Feed(TypeParam::Slice('P')), frame);
  }
}

// Also behind a start code, alone or among the units of a picture.
TYPED_TEST(AccessUnits, SeiBehindAStartCodeGoesToTheUserDataBuffer) {
  const Bytes sei = TypeParam::Sei();
  const Bytes key = TypeParam::Slice('I');
  const std::vector<Bytes> payloads = {AnnexB({sei}), Join({{0, 0, 1}, sei}),
                                       KeyFrame<TypeParam>({TypeParam::Pps(0), sei, key})};
  for (const Bytes& payload : payloads) {
    SCOPED_TRACE(&payload - payloads.data());
    this->Feed(payload);
    EXPECT_TRUE(this->handler.user_data_ready());
    EXPECT_EQ(Held(this->user_data, 16), First(sei, 16));
  }
  const Bytes frame = this->Feed(TypeParam::Slice('P'));
  EXPECT_EQ(frame, TypeParam::kKeepsSei
                       ? KeyFrame<TypeParam>({TypeParam::Pps(0), sei, sei, sei, key})
                       : KeyFrame<TypeParam>({TypeParam::Pps(0), key}));
}

class H264Units : public testing::Test, public VideoRig<H264PacketHandler> {};

// Every PPS lasts, whether it came in the description or in the stream, as SPS units do: cameras
// that send theirs once, as the stream starts, have them in every key frame. These key pictures,
// as a real camera's, are far larger than their parameter sets.
TEST_F(H264Units, EveryPpsOutlastsAKeyFrame) {
  const Bytes key = Join({H264::Slice('I'), Bytes(200, 0x55)});
  H264::Describe(handler, {H264::SequenceHeaders()[0], {}, H264::Pps(0), H264::Sei()});
  FeedAll({H264::Pps(1), key, key, AnnexB({H264::Pps(2)}), key, key, key});
  const Bytes two = KeyFrame<H264>({H264::Pps(0), H264::Pps(1), key});
  const Bytes three = KeyFrame<H264>({H264::Pps(0), H264::Pps(1), H264::Pps(2), key});
  EXPECT_THAT(delivered.frames, ElementsAre(two, two, three, three));
}

// Whatever the framing of each, the newest PPS of an id is the one that key frames carry from then
// on.
TEST_F(H264Units, ANewerPpsReplacesAnOlderOne) {
  const Bytes key = Join({H264::Slice('I'), Bytes(200, 0x55)});
  const Bytes older = H264::Pps(0, 1);
  const Bytes newer = H264::Pps(0, 2);
  for (const bool described : {false, true}) {
    SCOPED_TRACE(described);
    VideoRig<H264PacketHandler> rig;
    if (described) {
      H264::Describe(rig.handler, {H264::SequenceHeaders()[0], older});
    } else {
      rig.FeedAll(H264::SequenceHeaders());
      rig.Feed(AnnexB({older}));
    }
    rig.FeedAll({newer, key, key, key});
    EXPECT_THAT(rig.delivered.frames,
                ElementsAre(KeyFrame<H264>({newer, key}), KeyFrame<H264>({newer, key})));
  }
}

// A payload behind start codes cannot be told from the first slice of a picture that has more, so
// its picture leaves when the next begins, as one of single units does.
TEST_F(H264Units, AccessUnitsWithStartCodesLeaveWhenTheNextPictureBegins) {
  const Bytes key = KeyFrame<H264>({H264::Pps(0), H264::Slice('I')});
  const Bytes predicted = AnnexB({{0x09, 0xF0}, H264::Slice('P')});
  EXPECT_EQ(Feed(predicted), Bytes{});
  EXPECT_FALSE(handler.ready());
  EXPECT_EQ(Feed(KeyFrame<H264>({H264::Pps(0), {}})), Bytes{});

  Feed(key, 40);
  EXPECT_TRUE(handler.ready());
  Feed(predicted, 80);
  // x264 writes a three-byte start code in front of every unit of an access unit but the first.
  // This one brings no parameter sets, so it gets those that came before, its PPS too: a camera
  // that writes a byte stream need not repeat it.
  Feed(Join({{0, 0, 1}, H264::Slice('I')}), 120);
  Feed(predicted, 160);
  EXPECT_THAT(delivered.frames, ElementsAre(key, AnnexB({H264::Slice('P')}), key));
  EXPECT_EQ(delivered.types, "IPI");
  EXPECT_THAT(delivered.timestamps, ElementsAre(40, 80, 120));
}

// With x264's open groups, each I picture but the first is no IDR picture, and the two B pictures
// that follow it come before it in display order. Starting at it, ffmpeg leaves those two out.
TEST_F(H264Units, AKeyFrameThatIsNoIdrPictureCarriesItsRecoveryPoint) {
  const Bytes stream = EncodeClip(
      VideoCodec::kH264, {.pictures = 18, .b_pictures = 2, .encoder_params = "open-gop=1"});
  std::vector<Bytes> units = SplitNalUnits(stream);
  units.erase(units.begin(), std::find(units.begin() + 1, units.end(), units[0]));  // the next SPS
  FeedAll(units);
  Flush<H264>(*this);

  ASSERT_EQ(delivered.types, "IBBPBBIBBPBBPB");
  EXPECT_EQ(std::ranges::count(units, H264NalType::kIdrSlice, H264NalTypeOf), 0);
  const std::vector<std::string> all = DecodeVideo(VideoCodec::kH264, stream).checksums;
  const DecodedVideo decoded = DecodeVideo(VideoCodec::kH264, Join(delivered.frames));
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(decoded.checksums, std::vector(all.begin() + 6, all.end()));
  const DecodedVideo keys = DecodeVideo(VideoCodec::kH264, Join(delivered.frames), true);
  EXPECT_EQ(keys.errors, "");
  EXPECT_EQ(keys.checksums.size(), 2U);
}

TEST_F(H264Units, DataPartitionsStayInOnePicture) {
  const std::vector<Bytes> partitions = {
      BitWriter().U(8, 0x42).Ue({0, 5, 0}).Nal(), {0x43, 0xC0}, {0x44, 0xC0}};
  FeedAll(partitions);
  EXPECT_EQ(Feed(H264::Slice('P')), AnnexB(partitions));
}

class H265Units : public testing::Test, public VideoRig<ipcam::H265PacketHandler> {};

// The segments after a first one that cannot be read go with it, although a new RTP time stamp
// would have begun a picture of their own.
TEST_F(H265Units, TheSegmentsAfterADamagedFirstOneAreDroppedWithIt) {
  const Bytes damaged = H265::Unit(1).U(1, 1).Ue({0, 3}).Nal();  // slice type 3 does not exist
  FeedAll(H265::SequenceHeaders());
  Feed(H265::Pps(0));
  Feed(H265::Slice('I'), 0, 0);
  Feed(damaged, 40, 3600);
  Feed(H265::LaterSlice(), 40, 3600);
  Feed(H265::Slice('P'), 80, 7200);
  Feed(H265::Slice('P'), 120, 10800);
  EXPECT_EQ(delivered.types, "IP");
  EXPECT_THAT(delivered.timestamps, ElementsAre(0, 80));
}

TEST_F(H265Units, ALaterSpsIsPassedOnButDoesNotChangeTheSize) {
  const Bytes vps = H265::SequenceHeaders()[0];
  const Bytes key = H265::Slice('I');
  FeedAll({H265::Sps(32, 48), H265::Pps(0), key, vps, H265::Sps(640, 480), key, key});
  EXPECT_EQ(Format(), "32x48@30");
  EXPECT_THAT(delivered.frames, ElementsAre(AnnexB({key}),  // there was no VPS yet
                                            AnnexB({vps, H265::Sps(640, 480), H265::Pps(0), key})));
}

TEST_F(H265Units, ASliceHeaderIsReadWithTheNewestPpsOfItsId) {
  const Bytes two_extra_bits = H265::Unit(34).Ue({1, 0}).U(5, 2).Nal();
  const Bytes key = H265::Unit(19).Flags({1, 0}).Ue({1}).Flags({1, 1}).Ue({2}).Nal();
  FeedAll({H265::Pps(0), H265::Pps(1), two_extra_bits, key, H265::Slice('P'), key});
  EXPECT_EQ(delivered.types, "IP");
}

}  // namespace
}  // namespace tolvik::test

namespace tolvik::test {
namespace {

// Each of several key pictures in one payload has what came in front of it, and so every parameter
// set: here those of the description, and key pictures of 2 KB.
TYPED_TEST(AccessUnits, EveryKeyPictureOfAPayloadHasItsParameterSets) {
  std::vector<Bytes> sets = TypeParam::SequenceHeaders();
  sets.push_back(TypeParam::Pps(0));
  TypeParam::Describe(this->handler, sets);
  const Bytes key = Join({TypeParam::Slice('I'), Bytes(2000, 0x55)});
  const Bytes p = Join({TypeParam::Slice('P'), Bytes(2000, 0x55)});
  this->Feed(AnnexB({key, p, p, key, p, p}));
  this->Feed(AnnexB({key, p}));
  ASSERT_GE(this->delivered.frames.size(), 7U);
  EXPECT_EQ(this->delivered.types.substr(0, 7), "IPPIPPI");
  for (const size_t index : {0, 3, 6}) {
    EXPECT_EQ(this->delivered.frames[index], Join({AnnexB(sets), AnnexB({key})})) << index;
  }
}

// A changed PPS goes in front of the next key picture however many older ones fill what may go
// there: here 256 of 4,000 bytes, and then a new one for the last id.
TYPED_TEST(AccessUnits, AChangedPpsIsNotKeptOutByOlderOnes) {
  this->FeedAll(TypeParam::SequenceHeaders());
  for (uint64_t id = 0; id < TypeParam::kPpsIds; ++id) {
    Bytes pps = TypeParam::Pps(id);
    pps.resize(4000, 0x80);
    this->Feed(pps);
  }
  const Bytes key = Join({TypeParam::Slice('I'), Bytes(100000, 0x55)});
  this->Feed(key);
  Bytes changed = TypeParam::Pps(TypeParam::kPpsIds - 1, 7);
  changed.resize(4000, 0x81);
  this->Feed(changed);
  for (int picture = 0; picture < 3; ++picture) this->Feed(key);
  ASSERT_EQ(this->delivered.frames.size(), 3U);
  const Bytes needle = AnnexB({changed});
  const Bytes& second = this->delivered.frames[1];
  EXPECT_NE(std::search(second.begin(), second.end(), needle.begin(), needle.end()), second.end());
}

}  // namespace
}  // namespace tolvik::test
