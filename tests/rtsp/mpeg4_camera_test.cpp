// MPEG-4 Visual cameras that describe no configuration, against a scripted peer that sends a clip
// of ffmpeg's as each of them does; ffmpeg judges the records.
#include "rtsp/input_bench.h"
#include "support/ffmpeg.h"
#include "support/scripted_rtsp_peer.h"

namespace tolvik::test {
namespace {

using namespace std::string_literals;

constexpr size_t kFragmentSize = 500;
constexpr uint32_t kTicksPerPicture = 90'000 / 25;
const std::string kVopCode = "\0\0\1\xB6"s;

// ffmpeg writes the headers in front of each I-VOP, as the first case sends them.
enum class Headers { kBeforeEachKeyFrame, kOnce, kInAPacketOfTheirOwn, kMarkedFirstPacket };

struct Mpeg4Case {
  const char* name;
  Headers headers;
};

class Mpeg4Camera : public testing::TestWithParam<Mpeg4Case> {};

INSTANTIATE_TEST_SUITE_P(
    Headers, Mpeg4Camera,
    testing::Values(Mpeg4Case{"BeforeEachKeyFrame", Headers::kBeforeEachKeyFrame},
                    Mpeg4Case{"OnlyBeforeTheFirst", Headers::kOnce},
                    Mpeg4Case{"InAPacketOfTheirOwn", Headers::kInAPacketOfTheirOwn},
                    Mpeg4Case{"InAFirstPacketWithTheMarker", Headers::kMarkedFirstPacket}),
    [](const auto& each) { return each.param.name; });

// Each picture with the headers in front of it, as the encoder wrote them.
std::vector<std::string> SplitPictures(std::string_view stream) {
  std::vector<std::string> pictures;
  while (!stream.empty()) {
    const size_t end = stream.find("\0\0\1"s, stream.find(kVopCode) + 1);
    pictures.emplace_back(stream.substr(0, end));
    stream.remove_prefix(std::min(end, stream.size()));
  }
  return pictures;
}

// RFC 6416 section 5.1: the packets of a picture share its time stamp, and its last is marked.
std::string Packetise(const std::vector<std::string>& pictures, Headers headers) {
  std::string bytes;
  uint16_t sequence = 0;
  const auto send = [&](uint32_t picture, std::string_view payload, bool marker) {
    bytes += Interleaved(0, Rtp({sequence++, picture * kTicksPerPicture, marker}, payload));
  };
  for (uint32_t n = 0; n < pictures.size(); ++n) {
    std::string_view picture = pictures[n];
    const size_t vop = picture.find(kVopCode);
    if (headers == Headers::kInAPacketOfTheirOwn && n == 0) {
      // From the visual object on: some cameras send no sequence header.
      const size_t object = picture.find("\0\0\1\xB5"s);
      send(n, picture.substr(object, vop - object), true);
    }
    const bool keeps_headers = headers == Headers::kBeforeEachKeyFrame ||
                               (n == 0 && headers != Headers::kInAPacketOfTheirOwn);
    if (!keeps_headers) picture.remove_prefix(vop);
    for (size_t at = 0; at < picture.size(); at += kFragmentSize) {
      const bool last = at + kFragmentSize >= picture.size();
      const bool marked_early = headers == Headers::kMarkedFirstPacket && n == 0 && at == 0;
      send(n, picture.substr(at, kFragmentSize), last || marked_early);
    }
  }
  return bytes;
}

TEST_P(Mpeg4Camera, DecodesFromTheFirstRecordOnWithoutAConfigurationInTheDescription) {
  const ClipOptions shape;
  const std::vector<uint8_t> clip = EncodeClip(VideoCodec::kMpeg4, shape);
  const std::vector<std::string> pictures = SplitPictures(AsText(clip));
  ASSERT_EQ(pictures.size(), 12U);
  ASSERT_GT(pictures[0].size(), 2 * kFragmentSize);

  ScriptedRtspPeer camera(
      "v=0\r\ns=Porch\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 MP4V-ES/90000\r\n"
      "a=fmtp:96 profile-level-id=1\r\na=control:v\r\n");
  InputBench bench;
  bench.each_pass = [&] { camera.Serve(); };
  TestInput& input = bench.Add(camera.Url(), {.ignore_resolution_change = false});
  input.SetExpectedWidth(shape.width);
  input.SetExpectedHeight(shape.height);
  // The first session ends at once, for the new codec. A client that has answered the camera's
  // own request has handled the answer to PLAY before it.
  ASSERT_TRUE(bench.RunUntil([&] { return camera.Requests("PLAY").size() == 1; }));
  ASSERT_EQ(camera.connections, 2);
  camera.Send("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  ASSERT_TRUE(bench.RunUntil([&] { return !camera.Requests("RTSP/1.0").empty(); }));

  camera.Send(Packetise(pictures, GetParam().headers));
  camera.Send("OPTIONS * RTSP/1.0\r\nCSeq: 2\r\n\r\n");
  ASSERT_TRUE(bench.RunUntil([&] { return camera.Requests("RTSP/1.0").size() == 2; }));

  const std::vector<Frame>& records = bench.host.video;
  std::string types;
  for (const Frame& record : records) types += "-IPBS"[record.type];
  EXPECT_EQ(types, "IPPPPPIPPPPP");
  EXPECT_EQ(bench.Attempts(), 2U);
  EXPECT_EQ(input.GetExpectedWidth(), shape.width);
  const DecodedVideo decoded = DecodeVideo(VideoCodec::kMpeg4, Joined(records));
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(decoded.checksums, DecodeVideo(VideoCodec::kMpeg4, clip).checksums);
}

}  // namespace
}  // namespace tolvik::test
