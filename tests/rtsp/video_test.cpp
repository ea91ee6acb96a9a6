// H.264 and H.265 as cameras send them, from a scripted camera, with ffmpeg as the judge of the
// records: the first after the connect is a key frame, and every one decodes from it on.
#include <algorithm>
#include <functional>

#include "rtsp/input_bench.h"
#include "rtsp/pictures.h"
#include "support/scripted_rtsp_peer.h"
#include "util/base64.h"

namespace tolvik::test {
namespace {

using Units = std::vector<Bytes>;

constexpr uint32_t kTicksPerPicture = 90'000 / 25;
const Bytes kStartCode = {0, 0, 0, 1};
const Bytes kShortStartCode = {0, 0, 1};

// The same picture parameter set under id 1 instead of 0 (H.265 7.3.2.3.1).
Bytes WithPpsIdOne(const Bytes& pps) {
  std::vector<bool> bits;
  for (size_t i = 2, zeros = 0; i < pps.size(); ++i) {
    if (zeros == 2 && pps[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = pps[i] == 0 ? zeros + 1 : 0;
    for (int bit = 7; bit >= 0; --bit) bits.push_back(pps[i] >> bit & 1);
  }
  while (!bits.back()) bits.pop_back();  // the stop bit goes too, and Nal() puts it back
  bits.pop_back();
  EXPECT_TRUE(bits.front()) << "id 0";
  BitWriter unit;
  unit.U(8, pps[0]).U(8, pps[1]).Ue({1});
  for (size_t i = 1; i < bits.size(); ++i) unit.U(1, bits[i]);
  return unit.Nal();
}

std::string Encode(const Bytes& bytes) { return Base64Encode(bytes); }
std::string EncodeEach(const Units& units, const Bytes& prefix) {
  std::string text;
  for (const Bytes& unit : units) text += (text.empty() ? "" : ",") + Encode(Join({prefix, unit}));
  return text;
}

// Where the parameter sets come from, and how the description writes them.
enum class Sprop { kNone, kPlain, kStartCodes, kShortStartCodes, kOneValue, kLists };

// The fmtp parameters for the parameter sets of the stream's first picture.
std::string SpropParameters(VideoCodec codec, Sprop form, const Units& sets) {
  if (form == Sprop::kNone) return "";
  const Bytes& prefix = form == Sprop::kShortStartCodes ? kShortStartCode
                        : form == Sprop::kPlain         ? Bytes()
                                                        : kStartCode;
  if (form == Sprop::kOneValue) {  // start codes of both lengths
    Bytes all = Join({kStartCode, sets[0]});
    for (size_t i = 1; i < sets.size(); ++i) all = Join({all, kShortStartCode, sets[i]});
    return (IsH264(codec) ? "sprop-parameter-sets=" : "sprop-vps=") + Encode(all);
  }
  if (IsH264(codec)) return "sprop-parameter-sets=" + EncodeEach(sets, prefix);
  std::string pps = EncodeEach({sets[2]}, prefix);
  if (form == Sprop::kLists) pps = EncodeEach({WithPpsIdOne(sets[2])}, prefix) + "," + pps;
  return "sprop-vps=" + EncodeEach({sets[0]}, prefix) +
         ";sprop-sps=" + EncodeEach({sets[1]}, prefix) + ";sprop-pps=" + pps;
}

struct VideoCase {
  const char* name;
  VideoCodec codec;
  Sprop sprop = Sprop::kNone;  // other than kNone: no parameter sets in the stream
  bool access_units = false;   // each picture in one payload, with start codes
  std::string encoder_params;
  int lost_first_slice = -1;  // of this picture
};

// What the camera sends, and what the host should get.
struct Stream {
  std::string description;
  std::vector<std::string> packets;
  size_t records = 0;
};

Stream MakeStream(const VideoCase& c, const std::vector<Picture>& pictures) {
  // A picture is known to be whole only when the next begins, also one that came with start codes:
  // it might have had more slices, each behind its own.
  Stream stream{.records = pictures.size() - 1};
  Units sets;
  std::ranges::copy_if(pictures[0], std::back_inserter(sets),
                       [&](const Bytes& unit) { return IsParameterSet(c.codec, unit); });
  const std::string encoding = IsH264(c.codec) ? "H264" : "H265";
  stream.description = "v=0\r\ns=Porch\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 " + encoding +
                       "/90000\r\na=fmtp:96 packetization-mode=1;" +
                       SpropParameters(c.codec, c.sprop, sets) + "\r\na=control:v\r\n";

  uint16_t sequence = 0;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const RtpHeader header{.timestamp = static_cast<uint32_t>(i * kTicksPerPicture)};
    Units units;
    for (const Bytes& unit : pictures[i]) {
      if (c.sprop != Sprop::kNone && IsParameterSet(c.codec, unit)) continue;
      if (static_cast<int>(i) == c.lost_first_slice && StartsPicture(c.codec, unit)) {
        ++sequence;  // the gap tells of the loss
        continue;
      }
      units.push_back(unit);
    }
    if (c.access_units) units = {AnnexB(units)};
    for (const Bytes& unit : units) {
      RtpHeader each = header;
      each.sequence = sequence++;
      each.marker = &unit == &units.back();
      stream.packets.push_back(Interleaved(0, Rtp(each, AsText(unit))));
    }
  }
  return stream;
}

class Video : public testing::TestWithParam<VideoCase>, public InputBench {};

INSTANTIATE_TEST_SUITE_P(
    Cameras, Video,
    testing::Values(
        VideoCase{"H264InBand", VideoCodec::kH264},
        VideoCase{"H264AccessUnitsWithStartCodes", VideoCodec::kH264, Sprop::kNone, true},
        VideoCase{"H264Described", VideoCodec::kH264, Sprop::kPlain},
        VideoCase{"H264DescribedWithStartCodes", VideoCodec::kH264, Sprop::kStartCodes},
        VideoCase{"H264DescribedWithShortStartCodes", VideoCodec::kH264, Sprop::kShortStartCodes},
        VideoCase{"H264DescribedInOneValue", VideoCodec::kH264, Sprop::kOneValue},
        VideoCase{"H264LostFirstSlice", VideoCodec::kH264, Sprop::kNone, false, "slices=3", 3},
        VideoCase{"H265InBand", VideoCodec::kH265},
        VideoCase{"H265Described", VideoCodec::kH265, Sprop::kPlain},
        VideoCase{"H265DescribedWithStartCodes", VideoCodec::kH265, Sprop::kStartCodes},
        VideoCase{"H265DescribedWithShortStartCodes", VideoCodec::kH265, Sprop::kShortStartCodes},
        VideoCase{"H265DescribedInOneValue", VideoCodec::kH265, Sprop::kOneValue},
        VideoCase{"H265DescribedInLists", VideoCodec::kH265, Sprop::kLists},
        VideoCase{"H265LostFirstSlice", VideoCodec::kH265, Sprop::kNone, false, "slices=3:ctu=16",
                  3}),
    [](const auto& each) { return each.param.name; });

TEST_P(Video, TheFirstRecordIsAKeyFrameAndAllDecode) {
  const VideoCase& c = GetParam();
  const Bytes clip = EncodeClip(c.codec, {.encoder_params = c.encoder_params});
  const std::vector<Picture> pictures = SplitPictures(c.codec, clip);
  ASSERT_EQ(pictures.size(), 12U);
  const Stream stream = MakeStream(c, pictures);

  ScriptedRtspPeer camera(stream.description);
  each_pass = [&] { camera.Serve(); };
  TestInput& input = Add(camera.Url());
  ASSERT_TRUE(RunUntil([&] { return !camera.Requests("PLAY").empty(); }));
  for (const std::string& packet : stream.packets) camera.Send(packet);

  ASSERT_TRUE(RunUntilFrames(stream.records));
  RunPasses(3);
  const std::vector<Frame>& records = host.video;
  ASSERT_EQ(records.size(), stream.records);
  std::string types;
  for (const Frame& record : records) types += "-IPB"[record.type];
  EXPECT_EQ(types, std::string("IPPPPPIPPPPP").substr(0, records.size()));
  EXPECT_EQ(input.video_handler()->width(), 176);
  EXPECT_EQ(input.video_handler()->height(), 144);

  const DecodedVideo decoded = DecodeVideo(c.codec, Delimited(c.codec, records));
  const std::vector<std::string> original = DecodeVideo(c.codec, clip).checksums;
  const auto part = [](const std::vector<std::string>& all, size_t from, size_t to) {
    return std::vector(all.begin() + static_cast<ptrdiff_t>(from),
                       all.begin() + static_cast<ptrdiff_t>(to));
  };
  if (c.lost_first_slice < 0) {
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.checksums, part(original, 0, records.size()));
    return;
  }
  // ffmpeg makes what it can of the damaged picture, or leaves it out. Up to it, and from the next
  // key frame on, every picture is as it was.
  const auto lost = static_cast<size_t>(c.lost_first_slice);
  const size_t key = records.size() - 5;
  ASSERT_GE(decoded.checksums.size(), records.size() - 1);
  EXPECT_EQ(part(decoded.checksums, 0, lost), part(original, 0, lost));
  EXPECT_EQ(part(decoded.checksums, decoded.checksums.size() - 5, decoded.checksums.size()),
            part(original, key, records.size()));
}

}  // namespace
}  // namespace tolvik::test
