// A supervised input against GStreamer's RTSP server, with ffmpeg as the judge of its records.
#include "rtsp/input_bench.h"
#include "support/ffmpeg.h"
#include "support/rtsp_peer.h"
#include "support/subprocess.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;

// The recovery tests use this camera as it stands, or copy it and change one option, so a change
// here reaches all of them.
const RtspOptions kCamera = {.mounts = {{.tracks = {kH264Track, kPcmuTrack}}}};

// Records follow each other by `spacing`, near the plug-in's clock. The first sender report may
// shift them once.
void ExpectEvenTimes(std::span<const Frame> frames, std::chrono::milliseconds spacing) {
  // Counts the steps that miss the spacing by more than 1 ms. A lasting shift spoils just the step
  // where it happens, because each step is measured from the record before: times 0, 40, 80, 95,
  // 135 give 40, 40, 15, 40 and so one shift. An empty or single-record span passes unchecked.
  int shifts = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const int64_t step = frames[i].unix_milliseconds - frames[i - 1].unix_milliseconds;
    shifts += std::abs(step - spacing.count()) > 1;
    EXPECT_NEAR(frames[i].unix_milliseconds, UnixMilliseconds(), 61'000);
  }
  EXPECT_LE(shifts, 1);
}

struct VideoCase {
  const char* name;
  VideoCodec codec;
  const char* payloader;
  uint32_t format_word;
  // Offset into the checksums of the original clip: with 0, record i of the session is compared
  // with picture i.
  size_t dropped = 0;  // pictures that were the first of a new size
};

class LiveVideo : public testing::TestWithParam<VideoCase> {};

// A camera that plays the clip at 25 pictures a second, from a file in `files`.
RtspOptions PlayingClip(const TempDir& files, const std::vector<uint8_t>& clip,
                        const std::string& payloader) {
  // A raw stream carries no times, so `-r 25` in front of the input supplies them, and `-c copy`
  // leaves the coded pictures untouched; otherwise their checksums could not be compared with
  // those of the clip. The server reads the file while it plays, so `files` has to outlive the
  // peer: the tests declare it first.
  const CommandResult wrapped = RunCommand(
      {"ffmpeg", "-v", "error", "-r", "25", "-i", "pipe:0", "-c", "copy", files.File("clip.mp4")},
      AsText(clip));
  EXPECT_EQ(wrapped.exit_code, 0) << wrapped.errors;
  return {.mounts = {{.tracks = {"filesrc location=" + files.File("clip.mp4") + " ! qtdemux ! " +
                                 payloader}}}};
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LiveVideo,
    testing::Values(VideoCase{"H264", VideoCodec::kH264, "h264parse ! rtph264pay", 0x40},
                    VideoCase{"H265", VideoCodec::kH265, "h265parse ! rtph265pay", 0},
                    VideoCase{"Mpeg4", VideoCodec::kMpeg4, "mpeg4videoparse ! rtpmp4vpay", 0x20},
                    VideoCase{"Jpeg", VideoCodec::kJpeg, "rtpjpegpay", 0x8}),
    [](const auto& each) { return each.param.name; });

// The first session teaches the input the format and ends in a reconnect; the second then plays
// the clip from its first picture. Checksums of decoded pictures, not bytes, are compared, since
// the way through RTP may frame the same pictures differently.
TEST_P(LiveVideo, DecodesToThePicturesOfTheClipFromTheFirstRecordOn) {
  constexpr size_t kPictures = 10;
  const VideoCase& c = GetParam();
  const ClipOptions shape;
  const std::vector<uint8_t> clip = EncodeClip(c.codec, shape);
  const TempDir files;
  RtspPeer peer(PlayingClip(files, clip, c.payloader));

  InputBench bench;
  TestInput& input = bench.Add(
      peer.Url(), {.device = 3, .channel = 1, .context = 2, .ignore_resolution_change = false});
  // With the clip's own size expected beforehand, the first picture is not one of an unexpected
  // size, which would be dropped as in the next test. Add() connects in the next pass, so this is
  // still in time.
  input.SetExpectedWidth(shape.width);
  input.SetExpectedHeight(shape.height);
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Attempts() == 2; })) << "the format is learnt";
  // Records that the first session delivered before the reconnect. Everything that concerns the
  // second session is indexed from here.
  const size_t earlier = bench.host.video.size();
  ASSERT_TRUE(bench.RunUntilFrames(kPictures));
  EXPECT_EQ(bench.Attempts(), 2U);
  EXPECT_EQ(input.format_changes, 1U);

  // Both sessions go through one decoder, which must get over the seam between them without an
  // error. The span points into the host's vector, so no pass may run while it is in use: a new
  // record could move the storage.
  const std::span<const Frame> records(bench.host.video.data(), earlier + kPictures);
  const DecodedVideo decoded = DecodeVideo(c.codec, Joined(records));
  EXPECT_EQ(decoded.errors, "");
  // One picture for each record, or the indices below would not line up.
  ASSERT_EQ(decoded.checksums.size(), records.size());
  const DecodedVideo original = DecodeVideo(c.codec, clip);
  for (size_t i = 0; i < kPictures; ++i) {
    const Frame& record = records[earlier + i];
    // Each JPEG picture stands alone. For the other codecs the default clip has a key frame every
    // 6 pictures, so among these ten the records 0 and 6 are of type 1 and the rest of type 2.
    const bool key = c.codec == VideoCodec::kJpeg || i % shape.key_interval == 0;
    EXPECT_EQ(decoded.checksums[earlier + i], original.checksums[c.dropped + i]) << i;
    EXPECT_EQ(record.type, key ? 1 : 2) << i;
    // Goes with the device, channel and context passed to Add() above; change them together.
    EXPECT_EQ(record.source.value(), 0x20360301U);
    EXPECT_EQ(record.code, 0x1000000 | c.format_word);
  }
  // The first session is left out, because the reconnect leaves a gap that is no multiple of the
  // spacing.
  ExpectEvenTimes(records.subspan(earlier), 40ms);
}

// As when the host sets a new size and the camera has not yet followed: the next frame is the
// first of a size that the input did not expect. That frame is dropped, and the host gets nothing
// that a decoder could not start from.
TEST_P(LiveVideo, AfterAChangeOfSizeTheFirstRecordIsAKeyFrame) {
  const VideoCase& c = GetParam();
  // At 25 pictures a second the clip lasts 4 seconds, with a key frame every 0.4 seconds, so there
  // is stream left after the change and a key frame soon follows it.
  const ClipOptions shape{.pictures = 100, .key_interval = 10};
  const std::vector<uint8_t> clip = EncodeClip(c.codec, shape);
  const TempDir files;
  RtspPeer peer(PlayingClip(files, clip, c.payloader));
  InputBench bench;
  TestInput& input = bench.Add(peer.Url(), {.ignore_resolution_change = false});
  input.SetExpectedWidth(shape.width);
  input.SetExpectedHeight(shape.height);
  std::vector<Frame>& records = bench.host.video;
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Attempts() == 2; })) << "the format is learnt";
  const size_t first_session = records.size();
  // Stops just after a key frame of the second session, which is the hard moment for the change.
  // If that was picture 10, then 11 is dropped, 12 to 19 depend on it and must be held back, and
  // 20 is the first that the host may get.
  ASSERT_TRUE(
      bench.RunUntil([&] { return records.size() > first_session && records.back().type == 1; }));

  // Twice the clip's 176 gives the 352 of the log line awaited below.
  input.SetExpectedWidth(2 * shape.width);
  const size_t earlier = records.size();
  ASSERT_TRUE(bench.RunUntilLogged("expect resolution of 352x144 but received 176x144"));
  ASSERT_TRUE(bench.RunUntilFrames(3));
  // The mismatch is settled within the session: no new attempt, and the expected width falls back
  // to what the camera sends, so the frames after the dropped one match again.
  EXPECT_EQ(bench.Attempts(), 2U);
  EXPECT_EQ(input.GetExpectedWidth(), shape.width);

  const std::span<const Frame> later = std::span(records).subspan(earlier);
  EXPECT_EQ(later[0].type, 1);
  const DecodedVideo decoded = DecodeVideo(c.codec, Joined(later));
  EXPECT_EQ(decoded.errors, "");
  const std::vector<std::string> original = DecodeVideo(c.codec, clip).checksums;
  ASSERT_FALSE(decoded.checksums.empty());
  // How many pictures were skipped depends on when the change fell, so the place in the clip is
  // found by checksum.
  const auto first = std::find(original.begin(), original.end(), decoded.checksums[0]);
  ASSERT_NE(first, original.end());
  // Picture 20, for instance, passes with the interval of 10, while 21 would mean that the host
  // was given a frame it could not start from.
  EXPECT_TRUE(c.codec == VideoCodec::kJpeg || (first - original.begin()) % shape.key_interval == 0);
  // Reads as many checksums from `first` on as were decoded, so the clip must have that many left;
  // the 100 pictures see to it. Equality also shows that none is missing after the first.
  EXPECT_TRUE(std::equal(decoded.checksums.begin(), decoded.checksums.end(), first));
}

// Pictures larger than the stream's buffer is at first, for pictures of their size: the buffer
// grows under the first, which reaches the host whole, as all after it do.
struct LargePictureCase {
  const char* name;
  VideoCodec codec;
  const char* payloader;
  ClipOptions shape;
};

class LiveLargePictures : public testing::TestWithParam<LargePictureCase> {};

// Noise hardly compresses, and the lowest quantiser settings keep it in the picture, which makes
// these pictures far larger than usual for their size.
INSTANTIATE_TEST_SUITE_P(
    Codecs, LiveLargePictures,
    testing::Values(LargePictureCase{"H264",
                                     VideoCodec::kH264,
                                     "h264parse ! rtph264pay",
                                     {.width = 1280,
                                      .height = 720,
                                      .encoder_params = "qp=0",
                                      .extra_arguments = {"-vf", "noise=alls=60"}}},
                    LargePictureCase{"Jpeg",
                                     VideoCodec::kJpeg,
                                     "rtpjpegpay",
                                     {.width = 1280,
                                      .height = 720,
                                      .extra_arguments = {"-q:v", "2", "-vf", "noise=alls=60"}}}),
    [](const auto& each) { return each.param.name; });

TEST_P(LiveLargePictures, ReachTheHostWholeFromTheFirstOn) {
  constexpr size_t kPictures = 5;
  const LargePictureCase& c = GetParam();
  const std::vector<uint8_t> clip = EncodeClip(c.codec, c.shape);
  const TempDir files;
  RtspPeer peer(PlayingClip(files, clip, c.payloader));

  InputBench bench;
  // The default options ignore the learnt format, so there is no reconnect and record 0 is the
  // first picture of the clip.
  TestInput& input = bench.Add(peer.Url());
  input.SetExpectedWidth(c.shape.width);
  input.SetExpectedHeight(c.shape.height);
  ASSERT_TRUE(bench.RunUntilFrames(kPictures));
  const std::span<const Frame> records(bench.host.video.data(), kPictures);
  const size_t first_size =
      input.video_handler()->EstimateBufferSize(c.shape.width, c.shape.height);
  // Checks the premise: a first picture that fitted the estimated buffer would leave the growth
  // untested.
  EXPECT_GT(records[0].data.size(), first_size);
  EXPECT_EQ(records[0].type, 1);
  EXPECT_EQ(bench.host.CountLogged("[2003]"), 0U);

  const DecodedVideo decoded = DecodeVideo(c.codec, Joined(records));
  EXPECT_EQ(decoded.errors, "");
  const std::vector<std::string> original = DecodeVideo(c.codec, clip).checksums;
  EXPECT_EQ(decoded.checksums, std::vector(original.begin(), original.begin() + kPictures));
}

struct AudioCase {
  const char* name;
  const char* payloader;
  const char* delivered_as;  // in ffmpeg's words
  // 160 samples at 8000 Hz make 20 ms. An AAC frame holds 1024 samples, hence the 128 ms of that
  // case.
  std::chrono::milliseconds spacing = 20ms;
};

class LiveAudio : public testing::TestWithParam<AudioCase> {};

// The A-law and L16 streams are expected to reach the host as mu-law, so `delivered_as` differs
// from what the camera sends. For G.726, 32000 bits a second at 8000 Hz are 4 bits a sample, the
// number given to DecodeAudio below, and max-ptime is 20 ms in nanoseconds.
INSTANTIATE_TEST_SUITE_P(
    Codecs, LiveAudio,
    testing::Values(AudioCase{"Pcmu", "mulawenc ! rtppcmupay", "mulaw"},
                    AudioCase{"Pcma", "alawenc ! rtppcmapay", "mulaw"},
                    AudioCase{"L16", "rtpL16pay", "mulaw"},
                    AudioCase{"G726", "avenc_g726 bitrate=32000 ! rtpg726pay max-ptime=20000000",
                              "g726le"},
                    AudioCase{"Aac", "avenc_aac ! rtpmp4gpay", "aac", 128ms}),
    [](const auto& each) { return each.param.name; });

// Puts an ADTS header (AAC-LC, 8000 Hz, mono) in place of a record's AU-header section.
void ToAdts(std::vector<uint8_t>& record) {
  // The section is 4 bytes: its length in bits, 16, and one header with the size of the frame in
  // the upper 13 bits and a zero index in the lower 3.
  ByteReader header(record);
  EXPECT_EQ(header.U16(), 16);
  EXPECT_EQ(header.U16(), (record.size() - 4) << 3);
  // The ADTS length counts its own 7 bytes, so 4 go and 7 come. A record of 204 bytes holds a
  // frame of 200 and gets the length 207, which is spread over three bytes as 2, 8 and 3 bits:
  // 0x40, 0x19, 0xFF.
  const size_t size = record.size() + 3;
  record.erase(record.begin(), record.begin() + 4);
  record.insert(record.begin(),
                {0xFF, 0xF1, 0x6C, static_cast<uint8_t>(0x40 | size >> 11),
                 static_cast<uint8_t>(size >> 3), static_cast<uint8_t>(size << 5 | 0x1F), 0xFC});
}

// Counts the rising zero crossings, one for each period, and scales them to a second at 8000 Hz.
// The span must not be empty, as its size is the divisor.
double Pitch(std::span<const int16_t> samples) {
  int periods = 0;
  for (size_t i = 1; i < samples.size(); ++i) periods += samples[i - 1] < 0 && samples[i] >= 0;
  return 8000.0 * periods / static_cast<double>(samples.size());
}

TEST_P(LiveAudio, AStreamWithoutVideoDecodesToItsTone) {
  const AudioCase& c = GetParam();
  RtspPeer peer({.mounts = {{.tracks = {std::string("audiotestsrc is-live=true freq=440 "
                                                    "samplesperbuffer=160 ! "
                                                    "audio/x-raw,rate=8000,channels=1 ! ") +
                                        c.payloader}}}});
  InputBench bench;
  bench.Add(peer.Url(), {.device = 3, .channel = 1, .context = 2});
  std::vector<Frame>& records = bench.host.audio;
  // Half a second of sound: 25 records of 20 ms, or 4 of 128 ms. Either gives some 4000 samples,
  // enough for the 3000 asked for below.
  ASSERT_TRUE(bench.RunUntil([&] { return records.size() * c.spacing >= 500ms; }));

  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("AudioChannel 1"));
  ExpectEvenTimes(records, c.spacing);
  const std::string format = c.delivered_as;
  for (Frame& record : records) {
    EXPECT_EQ(record.source.value(), 0x00360311U);
    EXPECT_EQ(record.code, 0x1000080U);
    // Changes the host's own record in place, so it must run once for each, and before Joined()
    // collects them.
    if (format == "aac") ToAdts(record.data);
  }
  const DecodedAudio decoded = DecodeAudio(format, Joined(records), format == "g726le" ? 4 : 0);
  EXPECT_EQ(decoded.errors, "");
  ASSERT_GE(decoded.samples.size(), 3000U);
  // The last 2000 samples keep clear of the codec's start. They are a quarter of a second, so 440
  // Hz shows as 110 periods, and one counted more or less moves the result by 4 Hz, within the
  // tolerance.
  EXPECT_NEAR(Pitch(std::span(decoded.samples).last(2000)), 440, 5);
}

// Frames flow from now on, and start with one that can be decoded.
void ExpectStreaming(InputBench& bench) {
  // Call it when a session is about to start: in the middle of one, the next record may well not
  // be a key frame. A failed ASSERT leaves this helper, not the test that called it.
  const size_t earlier = bench.host.video.size();
  ASSERT_TRUE(bench.RunUntilFrames(2));
  EXPECT_EQ(bench.host.video[earlier].type, 1);
}

// The next attempt comes after the reconnect interval and not a second sooner.
void ExpectRetryAfterInterval(InputBench& bench) {
  // Counts from the clock's present reading, so the last attempt must have failed with no step of
  // the clock since. Step() runs two passes after each move, which gives the input its chance to
  // connect too early, at 299 seconds, and then on time, at 300.
  const size_t attempts = bench.Attempts();
  bench.Step(kReconnectInterval - 1s);
  EXPECT_EQ(bench.Attempts(), attempts);
  bench.Step(1s);
  EXPECT_EQ(bench.Attempts(), attempts + 1);
}

TEST(LiveRecovery, AServerThatIsKilled) {
  RtspPeer peer(kCamera);
  InputBench bench;
  TestInput& input = bench.Add(peer.Url());
  ExpectStreaming(bench);

  peer.Kill();
  // The loss of the connection is noticed first, yet the input stays connected until the silence
  // limit is reached: still so after 9 seconds, over after 10.
  ASSERT_TRUE(bench.RunUntil([&] { return !input.transport_errors.empty(); }));
  bench.Step(kSilenceLimit - 1s);
  EXPECT_TRUE(input.connected());
  bench.Step(1s);
  EXPECT_THAT(bench.host.log, Contains(LogLine{LogLevel::kNotice, "Stream: stream timeout."}));
  EXPECT_THAT(bench.host.log,
              Contains(LogLine{LogLevel::kInfo, "Stream Context 0 is NOT connected."}));
  // The time-out leads to an attempt at once, which the system refuses (111 is ECONNREFUSED on
  // Linux) because nothing listens. Waiting for it fixes the moment from which the retry interval
  // is counted.
  ASSERT_TRUE(bench.RunUntilLogged("Stream: [-111] RTSP OPTIONS"));

  peer.Restart();
  ExpectRetryAfterInterval(bench);
  ExpectStreaming(bench);
  // The failed attempt in between adds no report of its own: the channel was already down.
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 1 0", "Channel 0 1", "Channel 1 0"));
}

TEST(LiveRecovery, AServerThatGoesSilent) {
  RtspPeer peer(kCamera);
  InputBench bench;
  TestInput& input = bench.Add(peer.Url());
  ExpectStreaming(bench);

  peer.Freeze();
  bench.Step(kSilenceLimit);
  EXPECT_EQ(bench.host.CountLogged("Stream: stream timeout."), 1U);
  // The frozen server still costs one immediate attempt. It gets no answer, and so runs into a
  // silence limit of its own, 10 seconds later, before the long interval begins.
  EXPECT_EQ(bench.Attempts(), 2U);
  bench.Step(kSilenceLimit - 1s);
  EXPECT_TRUE(input.HasClient());
  bench.Step(1s);
  EXPECT_EQ(bench.host.log.back(), (LogLine{LogLevel::kInfo, "Stream: media session timeout."}));

  peer.Resume();
  ExpectRetryAfterInterval(bench);
  ExpectStreaming(bench);
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 1 0", "Channel 0 1", "Channel 1 0"));
}

TEST(LiveRecovery, AServerThatRefusesTheLogin) {
  RtspOptions options = kCamera;
  options.login = RtspLogin::kDigest;
  RtspPeer peer(options);
  InputBench bench;
  TestInput& input = bench.Add(peer.Url());
  // Set after Add() has parsed the address and before the first pass connects, so the first
  // attempt already carries the wrong password.
  input.uri().user = options.user;
  input.uri().password = "mistaken";

  const LogLine refusal{LogLevel::kNotice, "Stream: [401] RTSP DESCRIBE: 401 Unauthorized."};
  ASSERT_TRUE(bench.RunUntilLogged(refusal.text));
  EXPECT_EQ(bench.host.log.back(), refusal);
  ExpectRetryAfterInterval(bench);
  ASSERT_TRUE(bench.RunUntilLogged(refusal.text, 2));

  // The next attempt picks up the corrected login from the same input, but the change does not
  // bring that attempt forward.
  input.uri().password = options.password;
  ExpectRetryAfterInterval(bench);
  ExpectStreaming(bench);
  // Two refusals, one report: the same failure is not reported again.
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 0 401", "Channel 1 0"));
}

TEST(LiveRecovery, AServerThatDoesNotKnowThePath) {
  RtspPeer peer({.mounts = {{.path = "/other", .tracks = {kH264Track}}}});
  InputBench bench;
  bench.Add(peer.Url());
  ASSERT_TRUE(bench.RunUntilLogged("Stream: [404] RTSP DESCRIBE: 404 Not Found."));

  // The input keeps its address, so the restarted server has to answer there, now with the path
  // that was asked for.
  peer.Restart(kCamera);
  ExpectRetryAfterInterval(bench);
  ExpectStreaming(bench);
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 0 404", "Channel 1 0"));
}

// The first attempt asks for RTP in the connection, as a camera's input does. The reconnect that
// follows a refusal at once asks for UDP ("rtsp"), so a server that offers nothing else streams
// without waiting for the reconnect interval.
TEST(LiveRecovery, AServerThatOffersOnlyUdpStreamsAtTheReconnectAfterItsRefusal) {
  RtspOptions options = kCamera;
  options.transports = RtspTransports::kUdp;
  RtspPeer peer(options);
  InputBench bench;
  const TestInput& input = bench.Add(peer.Url("/stream", "rtspt"));
  ExpectStreaming(bench);  // with no step of the clock
  // Sound as well as pictures shows that both tracks were set up over UDP.
  ASSERT_TRUE(bench.RunUntil([&] { return !bench.host.audio.empty(); }));
  EXPECT_EQ(bench.host.CountLogged("Stream: [461] RTSP SETUP: 461 Unsupported"), 1U);
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 0 461", "Channel 1 0"));
  // Type 3 is the attempt with RTP in the connection, type 1 the one over UDP.
  EXPECT_THAT(input.transport_types, ElementsAre(3, 1));
  EXPECT_EQ(peer.Requests("SETUP").size(), 3U) << "one refused, then video and audio";
}

// Each refusal brings the other way of carrying RTP: a refused request for UDP is followed by one
// for RTP in the connection, whatever the scheme.
TEST(LiveRecovery, AServerThatOffersOnlyUdpAndLaterOnlyTcp) {
  RtspOptions options = kCamera;
  options.transports = RtspTransports::kUdp;
  RtspPeer peer(options);
  InputBench bench;
  TestInput& input = bench.Add(peer.Url());
  ExpectStreaming(bench);  // with no step of the clock: the first refusal is met at once
  ASSERT_TRUE(bench.RunUntil([&] { return !bench.host.audio.empty(); }));
  EXPECT_EQ(bench.host.CountLogged("Stream: [461] RTSP SETUP: 461 Unsupported"), 1U);
  EXPECT_THAT(bench.ConnectionReports(), ElementsAre("Channel 0 461", "Channel 1 0"));

  options.transports = RtspTransports::kTcp;
  peer.Restart(options);
  // Ends the working UDP session without waiting for the silence limit. The new attempt asks for
  // UDP again, the third entry in the types below, and meets a server that now refuses it.
  input.Disconnect(true);
  ASSERT_TRUE(bench.RunUntilLogged("[461]", 2));
  // Unlike the first refusal, this one is followed by the full interval.
  ExpectRetryAfterInterval(bench);
  ExpectStreaming(bench);
  EXPECT_THAT(input.transport_types, ElementsAre(3, 1, 1, 3));
}

// Over UDP and without receiver reports nothing but a keep-alive renews a session. The server's
// clock is real; ours is stepped ahead of it, so that a busy machine cannot make one late.
TEST(LiveSession, KeepAlivesHoldItOpenPastItsTimeOut) {
  constexpr uint32_t kTimeout = 3;
  RtspPeer peer({.mounts = {{.tracks = {kH264Track}}}, .session_timeout_seconds = kTimeout});
  const std::string address = peer.Url("/stream", "rtspu") + "#tunnel_alive=None";
  InputBench bench;
  // The control: apart from the device number, this input differs from the other in the last
  // option alone. Its reconnect proves that the server does end a session that is not renewed.
  const TestInput& neglected = bench.Add(address + "&getparameter_override=1", {.device = 1});
  // Before the second input exists, so that this frame can come from no other.
  ASSERT_TRUE(bench.RunUntilFrames(1));
  const TestInput& kept = bench.Add(address, {.device = 2});

  const auto frames_kept = [&] {
    return std::count_if(bench.host.video.begin(), bench.host.video.end(),
                         [](const Frame& frame) { return frame.source.device() == 2; });
  };
  // 100 frames at 25 a second are 4 real seconds, one more than the server's time-out. Each round
  // takes 5 frames, about 0.2 real seconds, while the inputs' clock moves by 2, so keep-alives
  // fall due well ahead of the server. The steps stay below the silence limit of 10 seconds, with
  // frames between them.
  while (frames_kept() < 25 * (kTimeout + 1) || neglected.transport_types.size() == 1) {
    ASSERT_TRUE(bench.RunUntil([&, goal = frames_kept() + 5] { return frames_kept() >= goal; }));
    // Ends the loop with a failure if the neglected input does not reconnect.
    ASSERT_LT(frames_kept(), 25 * kPatience.count());
    bench.clock.Step(2s);
  }
  EXPECT_EQ(kept.transport_types.size(), 1U);
}

TEST(LiveSession, TheStreamOptionChoosesAmongVideoTracksAndMetadataComesAlong) {
  std::string larger = kH264Track;
  // Both texts are 9 characters long. If the track no longer named that width, replace() would
  // throw rather than leave two equal tracks.
  larger.replace(larger.find("width=160"), 9, "width=192");
  RtspPeer peer({.mounts = {{.tracks = {kH264Track, larger}, .metadata = {"motion"}}}});
  InputBench bench;
  TestInput& input = bench.Add(peer.Url() + "#stream=2");
  ASSERT_TRUE(bench.RunUntil([&] { return !bench.host.video.empty() && !input.metadata.empty(); }));
  // The tracks differ in width, so 192 identifies the second one: the option counts from 1.
  EXPECT_EQ(DecodeVideo(VideoCodec::kH264, Joined(bench.host.video)).width, 192);
  EXPECT_THAT(input.metadata, Each("motion"));
}

TEST(LiveSession, AudioPushedIntoTheBackChannelArrivesAsRtp) {
  RtspPeer peer({.mounts = {{.tracks = {kH264Track}, .back_channel = "PCMU"}}});
  InputBench bench;
  TestInput& input = bench.Add(peer.Url() + "#bc_audio=supported");
  // Needed in addition to the option in the address, and before the first pass, in which the input
  // connects.
  input.session_settings().backchannel_wanted = true;
  ASSERT_TRUE(bench.RunUntilFrames(1));

  // Three letters tell the blocks apart and show their order; the shorter last one shows that a
  // block need not fill 160 bytes.
  const std::string blocks[] = {std::string(160, 'a'), std::string(160, 'b'), std::string(80, 'c')};
  for (const std::string& block : blocks) input.PushBackchannelAudio(AsBytes(block));
  // The condition is checked again and again, and each check moves the frozen clock by 1 ms;
  // otherwise no timer would fire between the blocks.
  ASSERT_TRUE(bench.RunUntil([&] {
    bench.clock.Step(1ms);
    return peer.Events(RtspEvent::kBackChannel).size() == std::size(blocks);
  }));
  const std::vector<RtspEvent> packets = peer.Events(RtspEvent::kBackChannel);
  for (size_t i = 0; i < packets.size(); ++i) {
    // The upper bit of this byte is the marker, which is masked off.
    EXPECT_EQ(packets[i].bytes[1] & 0x7F, 0) << "the payload type of PCMU";
    // The fixed RTP header takes 12 bytes, and the rest has to be one block, neither split nor
    // joined with the next.
    EXPECT_EQ(packets[i].bytes.substr(12), blocks[i]);
  }
}

}  // namespace
}  // namespace tolvik::test
