/*
 * Writes parameter sets bit by bit and checks what the bit readers, the H.264 and H.265 parsers,
 * the packet handlers and the sprop splitter make of them. The builders append fields in the order
 * of the standards' syntax, so a helper fits only at the point where the one before it stopped.
 * Nal() adds the stop bit and emulation prevention, and the unit then goes to a parser alone or
 * behind a start code. Several tests feed one parser repeatedly, because what an earlier set left
 * in it is part of the result.
 */
#include <gmock/gmock.h>

#include "media/h264/h264_handler.h"
#include "media/h264/h264_sps.h"
#include "media/h265/h265_handler.h"
#include "media/h265/h265_parameter_sets.h"
#include "media/h26x/sprop.h"
#include "rig.h"
#include "util/base64.h"

namespace tolvik::test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

constexpr uint64_t kLargestUe = 0xFFFFFFFE;

TEST(BitReader, ReadsEveryBitAndThenZeros) {
  const Bytes bytes = {0xA5};
  H264BitReader reader(bytes);
  EXPECT_EQ(reader.ReadBits(4), 0xAU);
  EXPECT_EQ(reader.ReadBits(3), 0x2U);
  EXPECT_TRUE(reader.ok());
  // One bit of 0xA5, a 1, is left. It becomes the top bit of the result, and the 31 missing bits
  // read as zeros and clear ok().
  EXPECT_EQ(reader.ReadBits(32), 0x80000000U);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.ReadUE(), 0U);
}

TEST(BitReader, SkipsEmulationPreventionOnlyInNalUnits) {
  const Bytes bytes = {0, 0, 3, 3, 0, 0, 3};
  EXPECT_EQ(BitReader(bytes).ReadBits(32), 0x00000303U);
  H264BitReader reader(bytes);
  // The first 3 follows two zeros and is dropped, while the second is data. The last byte is
  // dropped again, so the second read finds two zero bytes and then the end.
  EXPECT_EQ(reader.ReadBits(24), 0x000003U);
  EXPECT_EQ(reader.ReadBits(24), 0U);
}

TEST(BitReader, ReadsExpGolombCodesUpTo32Bits) {
  // 00111 is two zeros, a 1 and the bits 11, so 2^2 - 1 + 3 = 6, and as a signed code the even 6
  // is -3. The odd 0xFFFFFFFD maps to half of 0xFFFFFFFE, which is just INT32_MAX.
  const Bytes codes =
      BitWriter().U(5, 0b00111).U(5, 0b00111).Ue({kLargestUe, kLargestUe - 1}).Nal();
  H264BitReader reader(codes);
  EXPECT_EQ(reader.ReadUE(), 6U);
  EXPECT_EQ(reader.ReadSE(), -3);
  EXPECT_EQ(reader.ReadUE(), kLargestUe);
  EXPECT_EQ(reader.ReadSE(), INT32_MAX);

  // The largest 32-bit code has 31 leading zeros. With 32 the reader gives 0 and clears ok(),
  // although enough bits follow.
  const Bytes too_long = BitWriter().U(32, 0).U(40, 0xFFFFFFFFFF).Nal();
  reader.Init(too_long);
  EXPECT_EQ(reader.ReadUE(), 0U);
  EXPECT_FALSE(reader.ok());
}

// As far as seq_parameter_set_id.
BitWriter H264Start(unsigned profile) {
  // 0x67 is the NAL header of an SPS. The 16 bits are the constraint flags, all 0, and level_idc
  // 40.
  return BitWriter().U(8, 0x67).U(8, profile).U(16, 40).Ue({0});
}

// From num_ref_frames to the crop offsets.
BitWriter& Add1080p(BitWriter& sps) {
  // 120 macroblocks of 16 make 1920 columns and 68 make 1088 rows. In 4:2:0 the bottom crop of 4
  // counts two rows a unit, which leaves 1080. The VUI flag comes next and is left to the caller.
  return sps.Ue({1}).U(1, 0).Ue({119, 67}).Flags({1, 1, 1}).Ue({0, 0, 0, 4});
}

Bytes H264WithTiming(uint32_t num_units_in_tick, uint32_t time_scale) {
  BitWriter sps = H264Start(77).Ue({0, 2});
  // H.264 counts two ticks a frame, so 1 and 50 mean 50 / (2 * 1) = 25 frames per second.
  Add1080p(sps).Flags({1, 0, 0, 0, 0, 1}).U(32, num_units_in_tick).U(32, time_scale);
  return sps.Flags({1, 1}).Ue({kLargestUe}).Nal();  // and an absurd number of buffers
}

H264SpsInfo ParseH264(const Bytes& unit) {
  H264SpsInfo info;
  info.ParseAnnexB(AnnexB({unit}));
  return info;
}

std::string H264Size(const BitWriter& sps) {
  const H264SpsInfo info = ParseH264(sps.Nal());
  return std::to_string(info.GetWidth()) + "x" + std::to_string(info.GetHeight());
}

TEST(H264Sps, EveryProfileGivesItsSizeEvenWhenTheCropValuesComeLast) {
  // These profiles have no chroma format or bit depths in the SPS, and those of the second loop
  // do. A profile put in the wrong group would shift every field after it.
  for (const unsigned profile : {66, 77, 88}) {
    EXPECT_EQ(H264Size(Add1080p(H264Start(profile).Ue({0, 2})).U(1, 0)), "1920x1080") << profile;
  }
  for (const unsigned profile :
       {44, 83, 86, 100, 110, 118, 122, 128, 134, 135, 138, 139, 144, 244}) {
    BitWriter sps = H264Start(profile).Ue({1, 0, 0}).Flags({0, 0}).Ue({0, 2});
    EXPECT_EQ(H264Size(Add1080p(sps).U(1, 0)), "1920x1080") << profile;
  }
}

TEST(H264Sps, ScalingListsAndALongPictureOrderCycleAreReadThrough) {
  // Chroma format 3 has twelve scaling lists: the two written first, nine absent ones and the last
  // 8x8 list.
  BitWriter sps = H264Start(244).Ue({3}).U(1, 0).Ue({0, 0}).Flags({0, 1});
  sps.U(1, 1).Se(-8);                // the default list
  // Each delta is added to the value before it, modulo 256 and starting from 8: 10, then -1 as
  // 255, then 250. The 6 gives 256, which is 0 and repeats 250 for the rest.
  sps.U(1, 1).Se(2).Se(-11).Se(-5);  // 10, 255, 250,
  sps.Se(6).U(9, 0).U(1, 1);         // and the same to the end
  for (int i = 0; i < 64; ++i) sps.Se(1);
  sps.Ue({0, 1}).U(1, 0).Se(-1).Se(1).Ue({255});
  for (int i = 0; i < 255; ++i) sps.Se(-i);
  Add1080p(sps);

  EXPECT_EQ(H264Size(sps), "1920x1084");  // in 4:4:4 a crop unit is one row
  const H264ScalingMatrix matrix = ParseH264(sps.Nal()).sps().scaling_matrix;
  EXPECT_TRUE(matrix.use_default[0]);
  EXPECT_THAT(std::span(matrix.lists_4x4[1]).first(5), ElementsAre(10, 255, 250, 250, 250));
  // The list was written as 9, 10, 11 and so on in zigzag order but is stored row by row. The
  // first row holds scan positions 0, 1, 5 and 6.
  EXPECT_THAT(std::span(matrix.lists_8x8[5]).first(4), ElementsAre(9, 10, 14, 15));
}

TEST(H264Sps, NonsenseGivesNoSizeOrTheSmallest) {
  const BitWriter start = H264Start(77).Ue({0, 2, 1}).U(1, 0);
  // A top crop of 9 units is 18 rows, more than the 16 that the picture has.
  EXPECT_EQ(H264Size(BitWriter(start).Ue({kLargestUe, 0}).Flags({1, 1, 1}).Ue({0, 0, 9, 0})),
            "0x0");
  // Fields that were not read count as 0. That means one macroblock of width, 16, and one map unit
  // of height, doubled to 32 because frame_mbs_only_flag is 0 too.
  EXPECT_EQ(H264Size(H264Start(77).Ue({0, 1}).U(1, 0).Ue({0, 0, kLargestUe})), "16x32");
  EXPECT_EQ(H264Size(BitWriter().U(8, 0x67)), "16x32");
}

TEST(H264Sps, TheFrameRateOutlastsAnSpsThatGivesNone) {
  // Each step starts from the rate the last one left. 60000 / 2002 gives 29 and 1 / 2 gives 1. A
  // tick count of 0, or one whose double no longer fits in 32 bits, leaves 25 in place.
  const struct {
    uint32_t num_units_in_tick, time_scale, frame_rate;
  } steps[] = {{1, 50, 25}, {0, 10, 25}, {0x80000000, 10, 25}, {1001, 60000, 29}, {1, 1, 1}};
  H264SpsInfo info;
  for (const auto& step : steps) {
    info.ParseAnnexB(AnnexB({H264WithTiming(step.num_units_in_tick, step.time_scale)}));
    EXPECT_EQ(info.frame_rate(), step.frame_rate);
  }
  info.ParseAnnexB(AnnexB({Add1080p(H264Start(77).Ue({0, 2})).U(1, 0).Nal()}));
  EXPECT_EQ(info.frame_rate(), 1U);
  EXPECT_TRUE(info.fixed_rate());
}

TEST(H264Sps, LiesBetweenLongStartCodesAndBeforeTheFirstSlice) {
  const Bytes sps = H264WithTiming(1, 50);
  H264SpsInfo info;
  // An SPS behind a three-byte start code is not found, nor is one that follows a slice (0x65), so
  // the width stays at 16.
  info.ParseAnnexB(Join({{0, 0, 1}, sps}));
  info.ParseAnnexB(AnnexB({{0x65, 0x88}, sps}));
  EXPECT_EQ(info.GetWidth(), 16U);
  info.ParseAnnexB(AnnexB({{0x09, 0xF0}, sps}));
  EXPECT_EQ(info.GetWidth(), 1920U);

  // The five bytes end after num_ref_frames. The width must read as missing there and not be taken
  // from the 0xFF bytes of the next unit.
  info.ParseAnnexB(AnnexB({First(sps, 5), {0x68, 0xCE, 0x38, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}}));
  EXPECT_EQ(info.GetWidth(), 16U);
}

// For two sub-layers, of which the lower has a profile and a level of its own.
void AddProfileTierLevel(BitWriter& unit) {
  unit.U(8, 1).U(80, 0).U(8, 120).U(16, 0xC000).U(8, 2).U(80, 0).U(8, 90);
}

Bytes H265Vps(uint64_t layer_sets_minus1, uint32_t num_units_in_tick, uint32_t time_scale) {
  BitWriter vps;
  vps.U(16, 0x4001).U(16, 0x0C03).U(16, 0xFFFF);
  AddProfileTierLevel(vps);
  // The highest layer id is 2, so each set takes three flags: 1, 1, 0 is 0b011 and 0, 0, 1 is
  // 0b100. With a larger count the sets run on into the timing bits.
  vps.U(1, 0).Ue({4, 2, 0}).U(6, 2).Ue({layer_sets_minus1}).Flags({1, 1, 0, 0, 0, 1});
  return vps.U(1, 1).U(32, num_units_in_tick).U(32, time_scale).U(1, 0).Nal();
}

// As far as the transform hierarchy: 1920 x 1080 with a window, in blocks of 8 to 64 samples.
BitWriter H265SpsStart(uint64_t coded_height = 1080) {
  BitWriter sps;
  sps.U(16, 0x4201).U(8, 0x03);
  AddProfileTierLevel(sps);
  // The last 4 makes picture order counts 4 + 4 = 8 bits long, the length in which AddRefPicSets
  // writes its 200.
  sps.Ue({0, 1, 1920, coded_height}).U(1, 1).Ue({0, 0, 0, 4}).Ue({0, 0, 4});
  return sps.U(1, 1).Ue({3, 1, 0, 4, 2, 0}).Ue({0, 3, 0, 3, 1, 1});
}

void AddScalingLists(BitWriter& sps) {
  sps.Flags({1, 1}).U(1, 1);
  for (int i = 0; i < 16; ++i) sps.Se(1);
  for (int i = 0; i < 18; ++i) sps.U(1, 0).Ue({0});
  // The start value is 8 + 8 = 16, and 64 steps of -1 end at -48, which is 208 modulo 256.
  sps.U(1, 1).Se(8);
  for (int i = 0; i < 64; ++i) sps.Se(-1);
}

void AddRefPicSets(BitWriter& sps) {
  sps.Ue({3});
  sps.Ue({2, 1}).Ue({0}).U(1, 1).Ue({1}).U(1, 1).Ue({0}).U(1, 1);  // -1, -3, +1
  // A derived set has flags for each picture of the set before it and then for the shift itself.
  // So -1 becomes -2, and the shift -1 stays as a picture that is not used.
  sps.Flags({1, 1}).Ue({0}).Flags({1, 0, 0, 1, 0, 1});  // moved by -1: without -4, and 0 falls out
  sps.Flags({1, 0}).Ue({2}).Flags({1, 1, 1});           // moved by +3
  sps.U(1, 1).Ue({1}).U(8, 200).U(1, 1);                // one long-term picture
}

void AddVui(BitWriter& sps) {
  sps.Flags({1, 1}).U(8, 255).U(16, 7).U(16, 5).Flags({0, 0, 0, 0, 0, 0, 1}).Ue({1, 2, 3, 4});
  sps.U(1, 1).U(32, 1000).U(32, 50'000).U(1, 1).Ue({0});
  sps.Flags({1, 1, 0, 1}).U(19, 0).U(12, 0).U(15, 0);  // HRD, with sub-pictures
  sps.U(1, 1).Ue({0, 1}).Ue({1, 2, 3, 4}).U(1, 0).Ue({5, 6, 7, 8}).U(1, 1);  // two buffers
  sps.Flags({0, 0, 1}).Ue({9, 9, 9, 9}).U(1, 0);                             // low delay: one
  sps.Flags({1, 0, 1, 1}).Ue({0, 2, 1, 15, 14});
}

TEST(H265ParameterSets, AnSpsWithEveryOptionalStructureIsReadToItsEnd) {
  BitWriter unit = H265SpsStart();
  AddScalingLists(unit);
  unit.Flags({1, 1, 1}).U(8, 0x77).Ue({0, 1}).U(1, 1);  // PCM
  AddRefPicSets(unit);
  unit.Flags({1, 1});
  AddVui(unit);

  ipcam::H265ParameterSetState state;
  state.ParseHevcSps(unit.Nal());
  EXPECT_EQ(state.GetWidth(), 1920U);
  EXPECT_EQ(state.GetHeight(), 1080U);
  EXPECT_EQ(state.frame_rate(), 50U);

  const ipcam::H265Sps& sps = state.sps().value();
  EXPECT_EQ(sps.profile_tier_level.sub_layers[0].level_idc, 90);
  EXPECT_EQ(sps.scaling_lists.at(3)[3].coefficients.at(63), 208);
  EXPECT_THAT(sps.short_term_ref_pic_sets.at(1),
              ElementsAre(FieldsAre(-1, false), FieldsAre(-2, true)));
  EXPECT_THAT(sps.short_term_ref_pic_sets.at(2),
              ElementsAre(FieldsAre(1, true), FieldsAre(2, true), FieldsAre(3, true)));
  // This is nearly the last field, so a structure before it that was read a bit too long or too
  // short would show here.
  EXPECT_EQ(sps.vui.value().bitstream_restriction.value().log2_max_mv_length_vertical, 14U);
  // Blocks of 64 samples: 1080 / 64 is rounded up to 17 rows, and 17 rows of 30 are 510.
  EXPECT_EQ(sps.geometry.pic_height_in_ctbs_y, 17U);
  EXPECT_EQ(sps.geometry.pic_size_in_ctbs_y, 510U);
}

TEST(H265ParameterSets, AVpsWithTimingSetsTheFrameRate) {
  ipcam::H265ParameterSetState state;
  state.ParseHevcVps(H265Vps(2, 0, 25));
  EXPECT_EQ(state.frame_rate(), 30U);
  state.ParseHevcVps(H265Vps(2, 1, 25));
  EXPECT_EQ(state.frame_rate(), 25U);
  EXPECT_THAT(state.vps().value().layer_sets, ElementsAre(0b011, 0b100));
  state.ParseHevcVps(H265Vps(2, 10, 1));
  EXPECT_EQ(state.frame_rate(), 1U);
}

TEST(H265ParameterSets, CountsBeyondTheLimitOrTheDataEndTheParse) {
  // So much data follows that only the limit on the count can end the parse. The 1023 further down
  // is accepted, and there the end of the data stops it.
  const Bytes endless_ones(100'000, 0xFF);
  ipcam::H265ParameterSetState state;
  state.ParseHevcVps(Join({H265Vps(kLargestUe, 1, 25), endless_ones}));
  EXPECT_EQ(state.vps().value().layer_sets.size(), 0U);
  state.ParseHevcVps(H265Vps(1023, 1, 25));
  EXPECT_LT(state.vps().value().layer_sets.size(), 40U);

  const BitWriter start = H265SpsStart().U(4, 0);
  // The absurd counts are of sets, of pictures in one set and of long-term pictures. The size lies
  // before them and survives, while the VUI lies after them and is not reached.
  for (const BitWriter& sps :
       {BitWriter(start).Ue({kLargestUe}), BitWriter(start).Ue({1, kLargestUe, 0}),
        BitWriter(start).Ue({0}).U(1, 1).Ue({kLargestUe})}) {
    state.ParseHevcSps(Join({sps.Nal(), endless_ones}));
    EXPECT_EQ(state.GetWidth(), 1920U);
    EXPECT_LE(state.sps().value().short_term_ref_pic_sets.size(), 1U);
    EXPECT_EQ(state.sps().value().long_term_ref_pics.size(), 0U);
    EXPECT_FALSE(state.sps().value().vui.has_value());
  }
}

// Only a damaged or made-up parameter set has a side of 0, and its size is not taken.
TEST(ParameterSetSizes, ASideOf0IsNoPictureSize) {
  const auto size = [](const auto& handler) {
    return std::to_string(handler.width()) + "x" + std::to_string(handler.height());
  };
  // A 16 x 16 picture loses 3 units of two columns and 8 units of two rows.
  const BitWriter sps_10x0 =
      H264Start(66).Ue({0, 2, 1}).U(1, 0).Ue({0, 0}).Flags({1, 1, 1}).Ue({0, 3, 0, 8}).U(1, 0);
  ASSERT_EQ(H264Size(sps_10x0), "10x0");
  const Bytes sps_1080p = Add1080p(H264Start(66).Ue({0, 2})).U(1, 0).Nal();
  const Bytes key_slice = {0x65, 0x88, 0x80};
  VideoRig<H264PacketHandler> h264;
  // One handler takes all three in turn, so the last step shows that a size without height does
  // not replace a good one.
  for (const auto& [sps, expected] : {std::pair{sps_10x0.Nal(), "-1x-1"},
                                      {sps_1080p, "1920x1080"},
                                      {sps_10x0.Nal(), "1920x1080"}}) {
    h264.FeedAll({sps, key_slice});
    EXPECT_EQ(size(h264.handler), expected);
  }

  VideoRig<ipcam::H265PacketHandler> h265;
  h265.handler.StoreParameterSet(H265SpsStart(0).Nal());
  EXPECT_EQ(size(h265.handler), "-1x-1");
}

TEST(SpropValues, GiveEachUnitWithoutStartCodes) {
  const Bytes sps = {0x67, 0x42, 0, 0x1E};
  const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
  const auto encode = [](const std::vector<Bytes>& parts) { return Base64Encode(Join(parts)); };
  // Start codes of either length split a value, zeros at the end of a unit go, and empty or
  // undecodable parts give nothing. The 0 inside the SPS must stay.
  const struct {
    std::string text;
    std::vector<Bytes> units;
  } cases[] = {
      {encode({sps}) + "," + encode({pps}), {sps, pps}},
      {encode({{0, 0, 0, 1}, sps}) + "," + encode({{0, 0, 1}, pps}), {sps, pps}},
      {encode({{0, 0, 0, 1}, sps, {0, 0, 1}, pps, {0, 0, 0, 1}, pps}), {sps, pps, pps}},
      {encode({sps, {0, 0}}) + ",," + encode({{0, 0, 0, 0, 1}, pps, {0}}), {sps, pps}},
      {"," + encode({{0, 0, 0, 1}}) + ",!!!," + encode({{0, 0, 0}}), {}},
      {"Z0IAHg,aM44gA", {sps, pps}},  // without padding
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(SpropUnits(text), units) << text;
}

}  // namespace
}  // namespace tolvik::test
