/*
 * Tests the JPEG and MPEG-4 packet handlers, with clips encoded through ffmpeg and with payloads
 * built byte by byte. Encoded clips are cut into one payload per picture and fed through a rig,
 * and the frames it delivers must decode to the same checksums as the untouched stream. The
 * handmade payloads check what a handler returns, which picture types it delivers and which format
 * or configuration it keeps. Handlers carry state from payload to payload, so the order of feeds
 * within a test matters.
 */
#include <gmock/gmock.h>

#include "media/video/jpeg_handler.h"
#include "media/video/mpeg4_handler.h"
#include "rig.h"
#include "support/allocations.h"
#include "support/ffmpeg.h"

namespace tolvik::test {
namespace {

// Each piece ends at the first `boundary` after the next `mark`.
std::vector<Bytes> SplitPictures(const Bytes& stream, const Bytes& mark, const Bytes& boundary) {
  // The + 1 starts the boundary search inside the mark. A VOP code, 00 00 01 B6, itself begins
  // with the prefix 00 00 01, so a search from its first byte would cut the piece in front of its
  // own mark. After the last mark no boundary is found, and the piece runs to the end of the
  // stream. Headers between two pictures go with the picture that follows them.
  std::vector<Bytes> pictures;
  for (std::string_view rest = AsText(stream); !rest.empty();) {
    const std::string_view picture =
        rest.substr(0, rest.find(AsText(boundary), rest.find(AsText(mark)) + 1));
    pictures.emplace_back(picture.begin(), picture.end());
    rest.remove_prefix(picture.size());
  }
  return pictures;
}

template <typename Handler>
class Video : public testing::Test, public VideoRig<Handler> {
 protected:
  // Needs the whole stream to have been fed first. The count of 12 keeps two decodes that both
  // yield nothing from passing as equal.
  void ExpectSamePictures(VideoCodec codec, const Bytes& stream) {
    const DecodedVideo decoded = DecodeVideo(codec, Join(this->delivered.frames));
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.checksums.size(), 12U);
    EXPECT_EQ(decoded.checksums, DecodeVideo(codec, stream).checksums);
  }

  // Run it after the same payloads have been through the handler once, so that only repeated work
  // is measured. It uses Receive because Feed hands back the bytes, and building them could
  // allocate too.
  void ExpectNoAllocation(const std::vector<Bytes>& payloads) {
    const size_t before = AllocationsSoFar();
    for (const Bytes& payload : payloads) Receive(this->handler, this->video, payload);
    EXPECT_EQ(AllocationsSoFar(), before);
  }
};

using Jpeg = Video<JpegPacketHandler>;
using Mpeg4 = Video<Mpeg4PacketHandler>;

TEST_F(Jpeg, RealImagesDecodeToTheSamePictures) {
  const Bytes stream = EncodeClip(VideoCodec::kJpeg);
  const std::vector<Bytes> images = SplitPictures(stream, {0xFF, 0xD9}, {0xFF, 0xD8});
  FeedAll(images);
  EXPECT_EQ(delivered.types, std::string(12, 'I'));
  EXPECT_EQ(Format(), "176x144@30");
  ExpectSamePictures(VideoCodec::kJpeg, stream);
  ExpectNoAllocation(images);
}

// An image that its buffer could not hold goes on cut, and is noted.
TEST_F(Jpeg, AnImageThatItsBufferCutIsNoted) {
  // The nine bytes are written straight into the reserved space, and Process then works on them
  // there. Its last argument counts the bytes that did not fit, so the noted size is 9 + 5000 =
  // 5009. Taking the note clears it.
  const Bytes image = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 1, 2, 3};
  std::copy(image.begin(), image.end(), video.Reserve(image.size()));
  EXPECT_EQ(handler.Process(image.size(), 0, 0, 5000), image.size());
  const auto picture = handler.TakeOversizePicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->size, image.size() + 5000);
  EXPECT_EQ(picture->limit, video.maximum_size());
  EXPECT_FALSE(handler.TakeOversizePicture());
}

TEST_F(Jpeg, TheSizeComesOnlyFromTheBaselineFrameHeaderOfAJfifImage) {
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0, 7, 'J', 'F', 'I', 'F', 0};
  const Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0, 7, 'E', 'x', 'i', 'f', 0};
  // After the length and the precision byte come height 0x01E0 = 480 and width 0x0280 = 640.
  const Bytes baseline = {0xFF, 0xC0, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80};
  const Bytes progressive = {0xFF, 0xC2, 0, 17, 8, 0x01, 0xE0, 0x02, 0x80};
  // The length of 5 covers the FF C0 inside this table, so a parser must skip by length rather
  // than scan for markers.
  const Bytes table_like_a_marker = {0xFF, 0xDB, 0, 5, 0, 0xFF, 0xC0};

  // The change flag is set on a fresh handler. Taking it here clears it, so that the check after
  // the first valid header sees only that change.
  EXPECT_TRUE(handler.TakeFormatChanged());
  // In turn: no JFIF segment, a progressive header, a baseline header cut before the last byte of
  // its width, and no header. Each image still passes through unchanged.
  for (const Bytes& image : {Join({exif, baseline}), Join({jfif, progressive}),
                             Join({jfif, First(baseline, 8)}), Bytes{0xFF, 0xD9}}) {
    EXPECT_EQ(Feed(image), image);
    EXPECT_EQ(Format(), "-1x-1@30");
  }

  // The lone FF is a fill byte before the marker and must not hide the header.
  Feed(Join({jfif, table_like_a_marker, {0xFF}, baseline}), 40);
  EXPECT_EQ(Format(), "640x480@30");
  EXPECT_EQ(handler.GetTimestamp(), 40U);
  EXPECT_TRUE(handler.TakeFormatChanged());
  Feed(Join({jfif, baseline}));
  EXPECT_FALSE(handler.TakeFormatChanged());
}

const Bytes kPrefix = {0, 0, 1};
const Bytes kVopCode = {0, 0, 1, 0xB6};

// The top two bits of the coding byte give the picture type: 0x10 has 00, an intra picture, and
// 0x50 has 01, a predicted one.
Bytes Vop(uint8_t coding_byte) { return Join({kVopCode, {coding_byte, 0x55}}); }

// Of 320 x 240, with every optional field.
Bytes Layer(unsigned fixed_increment) {
  BitWriter layer;
  // The optional fields push the size and rate to positions that a parser reaches only by reading
  // every flag before them.
  layer.U(32, 0x120).U(1, 0).U(8, 1).U(1, 1).U(7, 0x09).U(4, 15).U(16, 0x0B0A);
  layer.U(1, 1).U(3, 3).U(1, 1).U(15, 0x5555).U(64, 0x5555555555555555);
  // The clock has 32 ticks a second, so an increment below 32 takes five bits. Layer(2) gives 32 /
  // 2 = 16 pictures a second, and 0 leaves out the fixed rate.
  layer.U(2, 0).U(1, 1).U(16, 32).U(1, 1).U(1, fixed_increment != 0);
  if (fixed_increment != 0) layer.U(5, fixed_increment);
  return layer.U(1, 1).U(13, 320).U(1, 1).U(13, 240).U(1, 1).Plain();
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    // High digits are lower case and low digits upper case, so the configuration parser meets
    // both: 0xAB becomes "aB".
    text += {"0123456789abcdef"[byte >> 4], "0123456789ABCDEF"[byte & 15]};
  }
  return text;
}

TEST_F(Mpeg4, ARealClipWithItsOwnHeadersDecodesToTheSamePictures) {
  // Unlike ffmpeg's own encoder, this one declares a fixed rate.
  const Bytes stream = EncodeClip(VideoCodec::kMpeg4, {.extra_arguments = {"-c:v", "libxvid"}});
  FeedAll(SplitPictures(stream, kVopCode, kPrefix));
  EXPECT_EQ(delivered.types, "IPPPPPIPPPPP");
  EXPECT_EQ(Format(), "176x144@25");
  ExpectSamePictures(VideoCodec::kMpeg4, stream);
}

TEST_F(Mpeg4, ARealClipGetsItsHeadersFromTheDescription) {
  const Bytes stream = EncodeClip(VideoCodec::kMpeg4, {.b_pictures = 2});
  std::vector<Bytes> payloads = SplitPictures(stream, kVopCode, kPrefix);
  for (Bytes& payload : payloads) {
    const size_t group = AsText(payload).find(AsText(Bytes{0, 0, 1, 0xB3}));
    if (group == std::string_view::npos) continue;
    // What precedes the group header becomes the configuration and is cut from the payload, so the
    // pictures decode only if the handler puts it back.
    handler.SetConfigFromHex(Hex(First(payload, group)));
    payload.erase(payload.begin(), payload.begin() + group);
  }
  FeedAll(payloads);
  EXPECT_EQ(delivered.types, "IPBBIBBPBBIB");
  EXPECT_EQ(Format(), "176x144@-1");
  ExpectSamePictures(VideoCodec::kMpeg4, stream);
  ExpectNoAllocation(payloads);
}

// Without a configuration in the description, the headers that come in the stream configure it.
TEST(Mpeg4Payloads, ARealClipWhoseHeadersComeOnlyOnce) {
  const Bytes stream = EncodeClip(VideoCodec::kMpeg4);
  const std::vector<std::string> expected = DecodeVideo(VideoCodec::kMpeg4, stream).checksums;
  const Bytes visual_object = {0, 0, 1, 0xB5};
  for (const bool own_payload : {false, true}) {
    SCOPED_TRACE(own_payload ? "in a payload of their own" : "in front of the first picture");
    std::vector<Bytes> payloads;
    for (Bytes picture : SplitPictures(stream, kVopCode, kPrefix)) {
      const size_t vop = AsText(picture).find(AsText(kVopCode));
      if (own_payload && vop > 0 && payloads.empty()) {
        // From the visual object on: some cameras send no sequence header.
        const size_t object = AsText(picture).find(AsText(visual_object));
        payloads.emplace_back(picture.begin() + object, picture.begin() + vop);
      }
      // With the headers left in front, payloads is still empty at the first picture, which
      // therefore keeps them. Later pictures are stripped down to their VOP.
      if (own_payload || !payloads.empty()) picture.erase(picture.begin(), picture.begin() + vop);
      payloads.push_back(picture);
    }
    VideoRig<Mpeg4PacketHandler> rig;
    rig.FeedAll(payloads);
    EXPECT_EQ(rig.delivered.types, "IPPPPPIPPPPP");
    EXPECT_EQ(rig.Format(), "176x144@-1");
    const DecodedVideo decoded = DecodeVideo(VideoCodec::kMpeg4, Join(rig.delivered.frames));
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.checksums, expected);
  }
}

TEST(Mpeg4Payloads, TheFirstStartCodeDecidesWhatHappens) {
  const Bytes layer = Layer(2);
  const Bytes old = Layer(4);
  const Bytes sequence = {0, 0, 1, 0xB0, 1};
  const Bytes object = {0, 0, 1, 0x00};
  const Bytes visual_object = {0, 0, 1, 0xB5, 9};
  const Bytes group = {0, 0, 1, 0xB3, 9};
  const Bytes key = Vop(0x10);
  const Bytes predicted = Vop(0x50);
  // The VOP starts after 5 + 1024 = 1029 bytes, so the search for it must reach past a long
  // header.
  const Bytes late_key = Join({sequence, Bytes(1024, 9), key});
  // Every case starts with old as the configuration. Headers in the payload replace it up to the
  // first group or VOP code, so sequence, layer, group, key leaves sequence and layer. A predicted
  // picture can be returned and still deliver nothing, as no key frame came before it in the fresh
  // rig.
  const struct {
    Bytes payload, produced;
    const char* delivered_type;
    Bytes config_afterwards;
  } cases[] = {
      {key, Join({old, key}), "I", old},
      {predicted, predicted, "", old},
      {Join({group, key}), Join({old, group, key}), "I", old},
      {Join({group, predicted}), {}, "", old},
      {Join({layer, key}), Join({layer, key}), "I", layer},
      {Join({layer, predicted}), Join({layer, predicted}), "", layer},
      {layer, {}, "", layer},
      {Join({object, layer, key}), Join({object, layer, key}), "I", Join({object, layer})},
      {Join({object, layer}), {}, "", Join({object, layer})},
      {Join({object, key}), Join({object, key}), "I", object},
      {Join({sequence, layer, group, key}), Join({sequence, layer, group, key}), "I",
       Join({sequence, layer})},
      {Join({sequence, layer, Vop(0xC0)}), Join({sequence, layer, Vop(0xC0)}), "",
       Join({sequence, layer})},
      {Join({sequence, layer}), {}, "", Join({sequence, layer})},
      {Join({visual_object, object, layer}), {}, "", Join({visual_object, object, layer})},
      {late_key, late_key, "I", First(late_key, late_key.size() - key.size())},
      {Join({{0, 0, 1, 0xB1}, key}), {}, "", old},
      {Join({{9}, key}), {}, "", old},
      {Join({group, kVopCode}), {}, "", old},
      {kVopCode, {}, "", old},
      {kPrefix, {}, "", old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.payload));
    VideoRig<Mpeg4PacketHandler> rig;
    rig.handler.SetConfigFromHex(Hex(old));
    EXPECT_EQ(rig.Feed(c.payload), c.produced);
    EXPECT_EQ(rig.delivered.types, c.delivered_type);
    // A bare key frame gets the stored configuration in front, which makes that configuration
    // visible.
    EXPECT_EQ(rig.Feed(key), Join({c.config_afterwards, key}));
  }
}

TEST_F(Mpeg4, TheFormatComesFromTheLayerHeaderOrIsTheDefault) {
  Feed(Join({{0, 0, 1, 0xB3, 9}, Vop(0)}));
  EXPECT_EQ(Format(), "-1x-1@-1");
  EXPECT_EQ(Feed(Vop(0)), Vop(0));
  EXPECT_EQ(Format(), "640x480@30");
  EXPECT_FALSE(handler.ready());

  Feed(Join({Layer(2), Vop(0)}));
  EXPECT_EQ(Format(), "320x240@16");
  // A layer without a fixed rate updates the size but keeps the 16 from the feed before, as does
  // the cut layer below, whose size reads as 0x0.
  Feed(Join({Layer(0), Vop(0)}));
  EXPECT_EQ(Format(), "320x240@16");
  Feed(Join({First(Layer(2), 6), Vop(0)}));
  EXPECT_EQ(Format(), "0x0@16");
}

TEST_F(Mpeg4, UserDataIsSetAside) {
  const Bytes unit = {0, 0, 1, 0xB2, 'h', 'i'};
  EXPECT_EQ(Feed(unit), Bytes{});
  EXPECT_TRUE(handler.user_data_ready());
  EXPECT_EQ(Held(user_data, unit.size()), unit);
}

TEST(Mpeg4Payloads, AKeyFrameWithNoRoomForTheConfigurationIsDropped) {
  // The buffer holds 8 bytes and cannot grow. Three bytes of configuration and a six-byte VOP need
  // 9, so nothing is produced.
  MediaBuffer small("video", 0, 8, MediaBuffer::GrowthIncrement{0});
  Mpeg4PacketHandler handler(small);
  handler.SetConfigFromHex("010203");
  EXPECT_EQ(Receive(handler, small, Vop(0)), 0U);
  EXPECT_FALSE(handler.ready());

  // These five characters yield two bytes, 0A 30, and 2 + 6 = 8 just fits. The earlier drop does
  // not stop the next key frame.
  handler.SetConfigFromHex("0A1z1");
  EXPECT_EQ(Held(small, Receive(handler, small, Vop(0))), Join({{0x0A, 0x30}, Vop(0)}));
}

}  // namespace
}  // namespace tolvik::test
