// Against GStreamer's RTSP server, with ffmpeg's encoders as the source and its decoders as judge.
#include <gmock/gmock.h>

#include <set>

#include "support/ffmpeg.h"
#include "support/loopback.h"
#include "support/rtsp_peer.h"
#include "support/stepped_clock.h"
#include "support/temp_dir.h"
#include "transport/payload/jfif_header.h"
#include "transport/player.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr std::string_view kStartCode{"\0\0\0\1", 4};
constexpr size_t kPictures = 12;

// The start of a launch line that reads these bytes.
std::string FileSource(const TempDir& files, const std::string& name, ByteView content) {
  WriteFile(files.File(name), AsText(content));
  return "filesrc location=" + files.File(name) + " ! ";
}

// A bare stream has no time stamps to pace it by, so it is put into a container.
std::string ClipSource(const TempDir& files, const std::string& format, ByteView clip) {
  const CommandResult result = RunCommand({"ffmpeg", "-fflags", "+genpts", "-r", "25", "-f", format,
                                           "-i", "-", "-c", "copy", files.File("clip.mov")},
                                          AsText(clip));
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  return "filesrc location=" + files.File("clip.mov") + " ! qtdemux ! ";
}

size_t CountPictures(const Reader& reader) {
  std::set<WallTime> times;
  for (const auto& frame : reader.frames) times.insert(frame.presentation_time);
  return times.size();
}

void ExpectSamePictures(VideoCodec codec, const std::string& received, ByteView clip) {
  const DecodedVideo decoded = DecodeVideo(codec, AsBytes(received));
  EXPECT_EQ(decoded.errors, "");
  EXPECT_EQ(decoded.checksums.size(), kPictures);
  EXPECT_EQ(decoded.checksums, DecodeVideo(codec, clip).checksums);
}

struct VideoCase {
  const char* name;
  VideoCodec codec;
  const char* ffmpeg_format;
  const char* payloader;
  const char* codec_name;
  std::vector<std::string> encoder_arguments;
};

class VideoOverTcp : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoOverTcp, DecodesToThePicturesThatWereSent) {
  const VideoCase& video = GetParam();
  const TempDir files;
  const auto clip =
      EncodeClip(video.codec, {.pictures = kPictures, .extra_arguments = video.encoder_arguments});
  if (Contains(video.name, "Restart")) {
    ASSERT_THAT(std::string(AsText(clip)), HasSubstr("\xFF\xDD"));
  }
  const std::string launch = ClipSource(files, video.ffmpeg_format, clip) + video.payloader;
  const RtspPeer peer({.mounts = {{.tracks = {launch + " mtu=400"}}}});

  Player player(peer.Url());
  ASSERT_EQ(player.Play(), Outcome());
  EXPECT_EQ(player.track(0).codecName(), video.codec_name);
  const Reader& reader = player.readers[0];
  ASSERT_TRUE(player.RunUntil([&] { return CountPictures(reader) == kPictures; }));

  const bool nal_units = video.codec == VideoCodec::kH264 || video.codec == VideoCodec::kH265;
  ExpectSamePictures(video.codec, reader.Joined(nal_units ? kStartCode : ""), clip);
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoOverTcp,
    testing::Values(
        VideoCase{"H264", VideoCodec::kH264, "h264",
                  "h264parse ! rtph264pay config-interval=-1 aggregate-mode=max-stap", "H264"},
        VideoCase{"H265", VideoCodec::kH265, "hevc",
                  "h265parse ! rtph265pay config-interval=-1 aggregate-mode=max", "H265"},
        VideoCase{"Mpeg4", VideoCodec::kMpeg4, "m4v", "rtpmp4vpay config-interval=-1", "MP4V-ES"},
        VideoCase{"Jpeg",
                  VideoCodec::kJpeg,
                  "mjpeg",
                  "rtpjpegpay",
                  "JPEG",
                  {"-huffman", "default", "-pix_fmt", "yuvj420p"}},
        VideoCase{"JpegWithRestartMarkers",
                  VideoCodec::kJpeg,
                  "mjpeg",
                  "rtpjpegpay",
                  "JPEG",
                  {"-huffman", "default", "-pix_fmt", "yuvj420p", "-slices", "3"}}),
    [](const auto& test) { return test.param.name; });

// This encoder scales the standard tables just as RFC 2435 does, and they come with each image.
TEST(LiveServer, ComputedJpegTablesAreThoseOfAnEncoder) {
  const int qualities[] = {10, 50, 85};
  RtspMount mount;
  for (const int quality : qualities) {
    mount.tracks.push_back(
        "videotestsrc is-live=true ! video/x-raw,format=I420,width=64,height=48 ! "
        "jpegenc quality=" +
        std::to_string(quality) + " ! rtpjpegpay");
  }
  const RtspPeer peer({.mounts = {mount}});
  Player player(peer.Url());
  ASSERT_EQ(player.Play(), Outcome());
  for (size_t i = 0; i < std::size(qualities); ++i) {
    ASSERT_TRUE(player.RunUntil([&] { return !player.readers[i].units.empty(); }));
    std::vector<uint8_t> header;
    WriteJfifHeader({{64, 48}, true}, transport::ComputeQuantisationTables(qualities[i]), header);
    EXPECT_EQ(ToHex(player.readers[i].units[0].substr(0, header.size())), ToHex(AsText(header)));
  }
}

std::string RawAudio(const std::string& format) {
  return "rawaudioparse sample-rate=8000 num-channels=1 format=" + format + " ! ";
}

// Without the ADTS header of seven bytes before each.
std::vector<std::string> AacUnits(ByteView adts) {
  std::vector<std::string> units;
  for (ByteReader reader(adts); !reader.empty();) {
    reader.Skip(3);
    const size_t frame_size = reader.U32() >> 13 & 0x1FFF;
    units.emplace_back(AsText(reader.Take(frame_size - 7)));
  }
  return units;
}

TEST(LiveServer, EveryAudioFormatAndMetadataArriveIntactOverTcp) {
  const TempDir files;
  const auto mu_law = EncodeTone("mulaw");
  const auto a_law = EncodeTone("alaw");
  const auto linear = EncodeTone("s16be");
  const auto aac = EncodeTone("adts");
  const auto g726 = EncodeTone("g726", 4);
  // The parser only cuts and times the bytes, half as many as those of G.711.
  const std::string as_g726 =
      "rawaudioparse sample-rate=4000 num-channels=1 format=mulaw ! capssetter join=false "
      "replace=true caps=audio/x-adpcm,layout=g726,bitrate=32000,rate=8000,channels=1 ! ";

  const std::vector<std::string> messages = {"<first/>", std::string(1000, 'm')};
  const RtspPeer peer(
      {.mounts = {{.tracks = {FileSource(files, "mu", mu_law) + RawAudio("mulaw") + "rtppcmupay",
                              FileSource(files, "a", a_law) + RawAudio("alaw") + "rtppcmapay",
                              FileSource(files, "l16", linear) + RawAudio("pcm pcm-format=s16be") +
                                  "rtpL16pay",
                              FileSource(files, "g726", g726) + as_g726 + "rtpg726pay",
                              FileSource(files, "aac", aac) + "aacparse ! rtpmp4gpay mtu=100"},
                   .metadata = messages}}});

  Player player(peer.Url());
  ASSERT_EQ(player.Play(), Outcome());
  std::vector<std::string> codecs;
  for (const auto& track : player.session->subsessions()) codecs.push_back(track->codecName());
  ASSERT_THAT(codecs, ElementsAre("PCMU", "PCMA", "L16", "G726-32", "MPEG4-GENERIC", "METADATA"));

  const std::string_view plain[] = {AsText(mu_law), AsText(a_law), AsText(linear), AsText(g726)};
  for (size_t i = 0; i < std::size(plain); ++i) {
    const Reader& reader = player.readers[i];
    player.RunUntil([&] { return reader.Joined().size() >= plain[i].size(); });
    EXPECT_TRUE(reader.Joined() == plain[i]) << codecs[i];
  }

  const std::vector<std::string> aac_units = AacUnits(aac);
  ASSERT_GT(aac_units[1].size(), 100U) << "too small to be sent in fragments";
  player.RunUntil([&] { return player.readers[4].units.size() >= aac_units.size(); });
  EXPECT_EQ(player.readers[4].units, aac_units);

  player.RunUntil([&] { return player.readers[5].units.size() >= 3; });
  EXPECT_THAT(player.readers[5].units, testing::IsSupersetOf(messages));
}

struct LoginCase {
  const char* name;
  const char* scheme;
  RtspLogin login;
  const char* authorization;
};

class VideoWithAudio : public testing::TestWithParam<LoginCase> {};

TEST_P(VideoWithAudio, ArrivesIntactAndTheSessionEndsCleanly) {
  const LoginCase& login = GetParam();
  const TempDir files;
  const auto clip = EncodeClip(VideoCodec::kH264, {.pictures = kPictures});
  const auto tone = EncodeTone("mulaw");
  const bool udp = login.scheme == std::string_view("rtspu");
  const RtspPeer peer(
      {.mounts = {{.tracks = {ClipSource(files, "h264", clip) + "rtph264pay config-interval=-1",
                              FileSource(files, "tone", tone) + RawAudio("mulaw") + "rtppcmupay"}}},
       .login = login.login,
       .transports = udp ? RtspTransports::kUdp : RtspTransports::kTcp});
  const std::vector<UniqueFd> busy_host = OccupyDescriptorsBelow(1100);
  const size_t descriptors = CountOpenDescriptors();

  Player player(peer.Url("/stream", login.scheme), {.login = {"viewer", "sesame"}});
  ASSERT_EQ(player.Play(), Outcome());
  ASSERT_TRUE(player.RunUntil([&] {
    return CountPictures(player.readers[0]) == kPictures &&
           player.readers[1].Joined().size() >= tone.size();
  }));
  ExpectSamePictures(VideoCodec::kH264, player.readers[0].Joined(kStartCode), clip);
  EXPECT_TRUE(player.readers[1].Joined() == AsText(tone));

  EXPECT_EQ(player.Await([&](auto handler) {
    return player.client->sendTeardownCommand(*player.session, handler);
  }),
            Outcome());
  player.Close();
  EXPECT_THAT(player.errors, IsEmpty());
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  EXPECT_THAT(peer.Requests("PLAY").back().bytes, HasSubstr(login.authorization));
}

INSTANTIATE_TEST_SUITE_P(
    Logins, VideoWithAudio,
    testing::Values(LoginCase{"Udp", "rtspu", RtspLogin::kNone, ""},
                    LoginCase{"UdpBasic", "rtspu", RtspLogin::kBasic, "Basic "},
                    LoginCase{"UdpDigest", "rtspu", RtspLogin::kDigest, "Digest "},
                    LoginCase{"TcpBasic", "rtspt", RtspLogin::kBasic, "Basic "},
                    LoginCase{"TcpBothOffered", "rtspt", RtspLogin::kBasicAndDigest, "Digest "}),
    [](const auto& test) { return test.param.name; });

TEST(LiveServer, RefusalsGoToTheHandlerOnly) {
  const RtspPeer peer({.mounts = {{.tracks = {kPcmuTrack}}},
                       .login = RtspLogin::kDigest,
                       .transports = RtspTransports::kUdp});
  Player wrong(peer.Url(), {.login = {"viewer", "guess"}});
  EXPECT_EQ(wrong.Describe(), (Outcome{401, "401 Unauthorized"}));
  EXPECT_EQ(peer.Requests("DESCRIBE").size(), 2U);

  Player lost(peer.Url("/nowhere"), {.login = {"viewer", "sesame"}});
  EXPECT_EQ(lost.Describe().code, 404);
  Player interleaving(peer.Url(), {.login = {"viewer", "sesame"}});
  EXPECT_EQ(interleaving.Play().code, 461);
  for (const Player* player : {&wrong, &lost, &interleaving})
    EXPECT_THAT(player->errors, IsEmpty());
}

class BothDirections : public testing::TestWithParam<const char*> {};

TEST_P(BothDirections, ReportsAndBackChannelAudioGoThrough) {
  const RtspPeer peer({.mounts = {{.tracks = {kPcmuTrack}, .back_channel = "PCMA"}}});
  SteppedClock clock;
  Player player(peer.Url("/stream", GetParam()),
                {.transport_options = "backchannel_audio=supported"});
  ASSERT_EQ(player.Play(), Outcome());
  ASSERT_EQ(player.track(1).mediumName(), "audio_sendonly");

  const auto talk = std::make_shared<QueuedAudio>();
  talk->Push(std::string(160, 't'));
  talk->Push(std::string(160, 'u'));
  talk->Push(std::string(160, 'v'));
  ASSERT_TRUE(player.track(1).sink()->startPlaying(talk, {}));
  ASSERT_TRUE(player.RunUntil([&] { return peer.Events(RtspEvent::kBackChannel).size() == 3; }));
  EXPECT_THAT(peer.Events(RtspEvent::kBackChannel)[2].bytes,
              testing::AllOf(StartsWith("\x80\x08"), testing::EndsWith(std::string(160, 'v'))));

  // The server's clock is the one that ours was before the step.
  clock.Step(1h);
  ASSERT_TRUE(player.RunUntil([&] {
    return player.track(0).rtpSource()->hasBeenSynchronizedUsingRTCP() &&
           !peer.Events(RtspEvent::kRtcp).empty();
  }));
  const WallTime latest = player.readers[0].frames.back().presentation_time;
  EXPECT_LT(std::chrono::abs(WallNow() - 1h - latest), kPatience);
}

INSTANTIATE_TEST_SUITE_P(Schemes, BothDirections, testing::Values("rtspt", "rtspu"),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace tolvik::test
