// A supervised input against a scripted camera, which decides exactly what arrives and when.
#include <malloc.h>

#include "host/host_link.h"
#include "rtsp/input_bench.h"
#include "support/allocations.h"
#include "support/scripted_rtsp_peer.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

constexpr const char* kNoAnswer = "";

std::string Track(const std::string& medium, const std::string& encoding,
                  const std::string& control, const std::string& parameters = "") {
  return "m=" + medium + " 0 RTP/AVP 96\r\na=rtpmap:96 " + encoding + "\r\na=fmtp:96 " +
         parameters + "\r\na=control:" + control + "\r\n";
}

const std::string kVideo = Track("video", "H264/90000", "v");
const std::string kAudio = Track("audio", "PCMU/8000", "a");
const std::string kMetadata = Track("application", "vnd.onvif.metadata/90000", "m");

// H.264 units that start a picture. Each picture is delivered when the next one starts.
const std::string kKeySlice = "\x65\x88\x80key";
const std::string kSlice = "\x41\x9A\x80next";

// RFC 2435: 4:2:0 with computed tables.
std::string JpegPayload(int width, int height) {
  return "\0\0\0\0\x01\x32"s + static_cast<char>(width / 8) + static_cast<char>(height / 8) +
         "scan";
}

// RFC 3640, one unit.
std::string AacPayload(const std::string& unit) {
  return "\0\x10"s + static_cast<char>(unit.size() >> 5) + static_cast<char>(unit.size() << 3) +
         unit;
}

class Session : public testing::Test, public InputBench {
 protected:
  Session() {
    each_pass = [this] { camera.Serve(); };
    camera.On("*", [this](const PeerRequest& request) { return AnswerTo(request); });
  }

  // Forgets the last input and all that it caused.
  TestInput& Start(const std::string& description, const std::string& options = "",
                   const InputOptions& input_options = {}) {
    inputs.clear();
    camera.Close();
    camera.requests.clear();
    camera.description = "v=0\r\ns=Porch\r\n" + description;
    host.Clear();
    return Add(camera.Url() + options, input_options);
  }

  TestInput& Play(const std::string& description, const std::string& options = "") {
    TestInput& input = Start(description, options);
    AwaitRequest("PLAY");
    return input;
  }

  // Until the request has come that many times, and the client has handled any answer to it.
  void AwaitRequest(const std::string& method, size_t times = 1) {
    EXPECT_TRUE(RunUntil([&] { return camera.Requests(method).size() >= times; }));
    Settle();
  }

  // A client that has answered the camera's question has handled all that came before it.
  void Settle() {
    camera.Send("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    EXPECT_TRUE(RunUntil([&] {
      const auto is_answer = [](const PeerRequest& each) { return each.method == "RTSP/1.0"; };
      return std::erase_if(camera.requests, is_answer) > 0 || !camera.connected();
    }));
  }

  // Each payload in a packet of its own, on the track of that place among the SETUPs.
  void Send(uint8_t track, const std::vector<std::string>& payloads) {
    std::string bytes;
    for (const std::string& payload : payloads) {
      bytes += Interleaved(2 * track, Rtp({++sequences_[track], rtp_time, true}, payload));
    }
    camera.Send(bytes);
    Settle();
  }

  std::vector<std::string> Methods() const {
    std::vector<std::string> methods;
    for (const PeerRequest& request : camera.requests) methods.push_back(request.method);
    return methods;
  }

  // What follows the last slash.
  std::vector<std::string> Urls(const std::string& method) const {
    std::vector<std::string> ends;
    for (const PeerRequest& request : camera.Requests(method)) {
      ends.push_back(request.url.substr(request.url.rfind('/') + 1));
    }
    return ends;
  }

  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    for (const LogLine& line : host.log) texts.push_back(line.text);
    return texts;
  }

  ScriptedRtspPeer camera;
  std::map<std::string, std::string> statuses;  // by method, where it is not "200 OK"
  std::string public_methods = "GET_PARAMETER";
  std::string session = "1;timeout=60";
  uint32_t rtp_time = 0;

 private:
  std::string AnswerTo(const PeerRequest& request) {
    if (const auto status = statuses.find(request.method); status != statuses.end()) {
      return status->second == kNoAnswer ? "" : Answer(request, status->second);
    }
    return Answer(request, "200 OK",
                  "Public: " + public_methods + "\r\nSession: " + session +
                      "\r\nTransport: " + request.Field("Transport") + "\r\n",
                  request.method == "DESCRIBE" ? camera.description : "");
  }

  std::map<uint8_t, uint16_t> sequences_;
};

TEST_F(Session, SetsUpOneTrackOfEachKindAndTellsTheLog) {
  TestInput& input =
      Play(kVideo + Track("video", "JPEG/90000", "v2") + Track("audio", "L16/16000/2", "a") +
           Track("audio", "PCMA/8000", "a2") + Track("text", "T140/1000", "t") + kMetadata);
  EXPECT_THAT(Urls("SETUP"), ElementsAre("v", "a", "m"));
  EXPECT_THAT(host.log, Each(Field(&LogLine::level, LogLevel::kInfo)));
  EXPECT_THAT(
      LogTexts(),
      ElementsAre(
          "Stream connecting to RTSP stream.",
          "Stream: [2002] HandleRtspSetupState: Using 1920x1080, Video buffer initial size set to "
          "466560.",
          "Stream: found video media session codec: H264 control path: v\n",
          "Stream: setup video media session codec: H264 control path: v\n",
          "Stream: found video media session codec: JPEG control path: v2\n",
          "Stream: found audio media session found codec: L16 control path: a\n",
          "Stream: setup audio media session codec: L16 control path: a\n",
          "Stream: found audio media session found codec: PCMA control path: a2\n",
          "Stream: found metadata media session found codec: VND.ONVIF.METADATA control path: m\n",
          "Stream: setup metadata media session codec: VND.ONVIF.METADATA control path: m\n"));
  EXPECT_EQ(input.format_changes, 1U) << "that of the audio, which needs no new session";
  EXPECT_EQ(input.audio_handler()->format().sample_rate, 16000U);
  EXPECT_EQ(input.audio_handler()->format().channels, 2U);
  EXPECT_THAT(input.codec_names(TrackKind::kVideo), ElementsAre("H264", "JPEG"));
  EXPECT_EQ(input.GetSdpLineValueForMedia("metadata", "a=control"), "m");
  EXPECT_EQ(input.GetSessionString(), "Porch");
  EXPECT_TRUE(input.TakeSetupDone());
  EXPECT_FALSE(input.TakeSetupDone());

  input.SetAudioWanted(false);
  input.Disconnect(true);
  AwaitRequest("PLAY", 2);
  EXPECT_THAT(Methods(), ElementsAre("OPTIONS", "DESCRIBE", "SETUP", "SETUP", "SETUP", "PLAY",
                                     "TEARDOWN", "OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY"));
  EXPECT_EQ(input.audio_handler(), nullptr);
}

TEST_F(Session, TheOptionsChooseTheVideoTrackThatTheyName) {
  const std::string description = Track("video", "H263/90000", "trackID=1") +
                                  Track("video", "H264/90000", "trackID=3") +
                                  Track("video", "H264/90000", "track3") + kAudio;
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"", "trackID=1", ""},
      {"#stream=2", "track3", "stream index override index: 2 "},
      {"#track=3", "track3", "track index override track: 3 "},
      {"#trackID=3", "trackID=3", "trackID override: 3 "},
  };
  for (const auto& [options, control, reason] : cases) {
    Play(description, options);
    EXPECT_THAT(Urls("SETUP"), ElementsAre(control, "a")) << options;
    EXPECT_EQ(host.CountLogged("Stream: " + reason + "setup video media session"), 1U) << options;
  }
  Play(description, "#stream=3");
  EXPECT_THAT(Urls("SETUP"), ElementsAre("a"));
}

TEST_F(Session, TheSettingsReachTheRequests) {
  Start(kVideo).session_settings() = {.user_agent = "Porter/2",
                                      .play_start = WallTime(1'700'000'000'900ms),
                                      .play_end = WallTime(1'700'000'060s),
                                      .play_scale = 2};
  AwaitRequest("PLAY");
  EXPECT_THAT(camera.requests.back().head,
              testing::AllOf(HasSubstr("User-Agent: Porter/2\r\n"), HasSubstr("Scale: 2"),
                             HasSubstr("Range: clock=20231114T221320Z-20231114T221420Z\r\n")));
}

TEST_F(Session, ASchemeWithoutATransportIsReportedAsNone) {
  TestInput& input = Add(camera.Url("/stream", "http"));
  RunPasses(3);
  EXPECT_THAT(input.transport_types, ElementsAre(0));
  EXPECT_FALSE(input.HasClient());
}

// From a camera that sends its pictures whole, an SEI unit comes in the payload that makes the
// picture before it whole: both go on.
TEST_F(Session, UserDataGoesOnBesideTheFrameOfItsPayload) {
  TestInput& input = Play(kVideo);
  const std::string start_code("\0\0\0\1", 4);
  Send(0, {start_code + kKeySlice, start_code + "\x06note" + start_code + kSlice});
  ASSERT_THAT(host.video, SizeIs(1));
  EXPECT_EQ(AsText(host.video[0].data), start_code + kKeySlice);
  EXPECT_THAT(input.user_data, ElementsAre("\x06note"));
}

TEST_F(Session, AudioAndMetadataWaitForTheFirstKeyFrame) {
  TestInput& input = Play(kVideo + kAudio + kMetadata);
  Send(0, {kSlice, kSlice, "\x06note"});
  Send(1, {"early"});
  Send(2, {"early"});
  EXPECT_THAT(input.user_data, ElementsAre("\x06note"));
  EXPECT_THAT(host.events, IsEmpty());

  Send(0, {kKeySlice, kSlice});
  Send(1, {"sound"});
  Send(2, {"motion"});
  ASSERT_THAT(host.video, SizeIs(1));
  EXPECT_EQ(AsText(host.video[0].data), "\0\0\0\1\x06note\0\0\0\1"s + kKeySlice);
  ASSERT_THAT(host.audio, SizeIs(1));
  EXPECT_EQ(AsText(host.audio[0].data), "sound");
  EXPECT_THAT(input.metadata, ElementsAre("motion"));
  EXPECT_THAT(ConnectionReports(), ElementsAre("Channel 1 0"));
}

TEST_F(Session, RecordsCarryTheCamerasTimeUnlessItIsFarOffOrTheOptionsSayOtherwise) {
  struct Case {
    const char* options;
    int camera_ahead;     // seconds
    int64_t first_ahead;  // of the two records, in milliseconds
    int64_t second_ahead;
  };
  const Case cases[] = {{"", 30, 30'000, 30'500},
                        {"#timestamp=rtcp", 30, 30'000, 30'500},
                        {"#timestamp=server", 30, 0, 0},
                        {"", 3600, 0, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    Play(kVideo, c.options);
    camera.Send(Interleaved(1, RtcpSenderReport(rtp_time, UnixSeconds() + c.camera_ahead)));
    for (const std::string& slice : {kKeySlice, kSlice, kSlice}) {
      Send(0, {slice});
      rtp_time += 45'000;
    }
    EXPECT_THAT(host.video,
                ElementsAre(Field(&Frame::unix_milliseconds, UnixMilliseconds() + c.first_ahead),
                            Field(&Frame::unix_milliseconds, UnixMilliseconds() + c.second_ahead)));
  }
}

TEST_F(Session, ATrackWithoutAFittingHandlerIsSetUpAndDeliversNothing) {
  const std::pair<const char*, const char*> cases[] = {{"video", "H263/90000"},
                                                       {"video", "PCMU/8000"},
                                                       {"audio", "G726-40/8000"},
                                                       {"audio", "H264/90000"},
                                                       {"metadata", "KLV/1000"}};
  for (const auto& [medium, encoding] : cases) {
    SCOPED_TRACE(encoding);
    TestInput& input = Play(kVideo);  // which leaves a buffer size behind
    camera.description = Track(medium, encoding, "x");
    input.Disconnect(true);
    AwaitRequest("PLAY", 2);
    EXPECT_THAT(Urls("SETUP"), ElementsAre("v", "x"));
    Send(0, {kKeySlice, kSlice, kSlice});
    EXPECT_THAT(host.video, IsEmpty());
    EXPECT_THAT(host.audio, IsEmpty());
    EXPECT_THAT(input.metadata, IsEmpty());
    EXPECT_TRUE(input.HasClient());
  }
}

TEST_F(Session, ATrackThatCannotBeInitiatedIsLeftOutOfLaterSessions) {
  Start(kVideo + Track("audio", "MPEG4-GENERIC/8000", "a", "sizelength=99"));
  ASSERT_TRUE(
      RunUntilLogged("Stream: [-1] RTSP AFTER SETUP: Failed to initialize Audio Subsession."));
  EXPECT_THAT(ConnectionReports(), ElementsAre("Channel 0 -1"));
  Step(kReconnectInterval);
  ASSERT_TRUE(RunUntil([&] { return inputs[0]->state() == RtspSessionState::kPlaySent; }));
  Send(0, {kKeySlice, kSlice});
  EXPECT_THAT(host.video, SizeIs(1));
}

// A buffer grows under a payload larger than it, which arrives whole. Under the sanitizers these
// also show that no payload goes to where a buffer used to be.
TEST_F(Session, MetadataLargerThanItsBufferArrivesWhole) {
  TestInput& input = Play(kMetadata);
  const std::string large(5000, 'm');
  const std::string larger(60'000, 'M');
  Send(0, {large, larger, large});
  EXPECT_THAT(input.metadata, ElementsAre(large, larger, large));
  EXPECT_EQ(host.CountLogged("[2003]"), 0U);
}

TEST_F(Session, AudioGoesOnInABufferThatItsHandlerOrItsSourceHasMoved) {
  Play(Track("audio", "MPEG4-GENERIC/8000", "a", "sizelength=13;indexlength=3"));
  const std::string full(1024, 'f');
  const std::string large(3000, 'l');
  Send(0, {AacPayload(full), AacPayload("small"), AacPayload(large), AacPayload(large)});
  ASSERT_THAT(host.audio, SizeIs(4));
  EXPECT_EQ(AsText(host.audio[0].data), AacPayload(full));
  EXPECT_EQ(AsText(host.audio[1].data), AacPayload("small"));
  EXPECT_EQ(AsText(host.audio[2].data), AacPayload(large));
  EXPECT_EQ(AsText(host.audio[3].data), AacPayload(large));
  EXPECT_EQ(host.CountLogged("[2003]"), 0U);
}

// RFC 3640 section 3.2.1: without the lengths of their fields there are no AU headers, and each
// payload is one access unit. The records have a header section all the same.
TEST_F(Session, AacComesThroughWithOrWithoutAuHeaders) {
  const std::pair<const char*, std::string (*)(const std::string&)> cases[] = {
      {"streamtype=5;mode=AAC-hbr;sizelength=13;indexlength=3;config=1588", AacPayload},
      {"streamtype=5;mode=generic;config=1588", [](const std::string& unit) { return unit; }}};
  for (const auto& [parameters, packed] : cases) {
    SCOPED_TRACE(parameters);
    Play(Track("audio", "MPEG4-GENERIC/8000/1", "a", parameters));
    Send(0, {packed("first"), packed("second unit")});
    ASSERT_THAT(host.audio, SizeIs(2));
    EXPECT_EQ(AsText(host.audio[0].data), AacPayload("first"));
    EXPECT_EQ(AsText(host.audio[1].data), AacPayload("second unit"));
  }
}

// The first payload larger than the buffer's first size arrives whole too, and only what is larger
// than its maximum comes cut, each time with a warning. Such a unit is larger than a frame may be,
// which the notice says the first time.
TEST_F(Session, VideoGoesOnInABufferThatItsHandlerOrItsSourceHasMoved) {
  TestInput& input = Play(kVideo);
  const std::string piece(50'000, 'v');
  const auto send_fragmented = [&](int pieces) {  // FU-A of RFC 6184
    Send(0, {"\x7C\x85\x88\x80"});
    for (int i = 1; i <= pieces; ++i) Send(0, {(i < pieces ? "\x7C\x05" : "\x7C\x45") + piece});
  };
  send_fragmented(10);
  send_fragmented(10);
  Send(0, {"\x65\x48\x80" + piece});  // a second slice, so the frame outgrows each of its units
  Send(0, {kSlice, kSlice});
  ASSERT_THAT(host.video, SizeIs(3));
  EXPECT_THAT(host.video[0].data, SizeIs(4 + 500'003));
  EXPECT_THAT(host.video[1].data, SizeIs(4 + 500'003 + 4 + 50'003));
  EXPECT_EQ(AsText(host.video[2].data), "\0\0\0\1"s + kSlice);
  EXPECT_EQ(host.CountLogged("[2003]"), 0U);

  clock.Step(kSilenceLimit - 1s);
  send_fragmented(90);
  send_fragmented(90);
  EXPECT_EQ(host.CountLogged("[2003] ClientDataProc: 4500003 byte frame exceeded max of 4194304 By "
                             "305699 Bytes"),
            2U);
  EXPECT_EQ(host.CountLogged("Stream: a picture of 4500007 bytes is larger than the 4 MiB that a "
                             "frame may hold."),
            1U);
  Step(kSilenceLimit - 1s);
  EXPECT_TRUE(input.HasClient()) << "the warning counts as activity";
  EXPECT_TRUE(input.connected());
}

// A format learnt before any picture has told its size leaves the size that was expected.
TEST_F(Session, ExpectsOnlyAPictureSizeThatWasRead) {
  TestInput& input =
      Start(Track("video", "JPEG/90000", "v"), "", {.ignore_resolution_change = false});
  input.SetExpectedWidth(352);
  input.SetExpectedHeight(288);
  ASSERT_TRUE(RunUntil([&] { return Attempts() == 2; })) << "the codec and frame rate are learnt";
  AwaitRequest("PLAY");
  EXPECT_EQ(input.GetExpectedWidth(), 352);
  Send(0, {JpegPayload(176, 144)});
  EXPECT_EQ(host.CountLogged("Stream expect resolution of 352x288 but received 176x144"), 1U);
}

TEST_F(Session, AKeepAliveGoesWithTheFirstPayloadAfterHalfTheTimeOut) {
  struct Case {
    std::string track;
    const char* options;
    const char* public_methods;
    const char* session;
    std::vector<std::string> expected;
  };
  const char* timed = "1;timeout=9";
  const Case cases[] = {
      {kVideo, "", "PLAY, GET_PARAMETER, PAUSE", timed, {"GET_PARAMETER"}},
      {kVideo, "", "PLAY", timed, {"SET_PARAMETER"}},
      {kVideo, "", "GET_PARAMETER", "1", {}},
      {kVideo, "#tunnel_alive=GET_PARAMETER", "PLAY", timed, {"GET_PARAMETER"}},
      {kVideo, "#tunnel_alive=SET_PARAMETER", "GET_PARAMETER", timed, {"SET_PARAMETER"}},
      {kVideo, "#tunnel_alive=options", "GET_PARAMETER", timed, {"OPTIONS"}},
      {kVideo, "#tunnel_alive=None", "GET_PARAMETER", timed, {"GET_PARAMETER"}},
      {kVideo, "#getparameter_override=1", "GET_PARAMETER", timed, {}},
      {kAudio, "#getparameter_override=1", "GET_PARAMETER", timed, {"GET_PARAMETER"}},
      {kMetadata, "", "GET_PARAMETER", timed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    public_methods = c.public_methods;
    session = c.session;
    Play(c.track, c.options);
    camera.requests.clear();
    clock.Step(4s);
    Send(0, {kSlice});
    EXPECT_THAT(Methods(), IsEmpty());
    clock.Step(1s);
    Send(0, {kSlice, kSlice});
    EXPECT_EQ(Methods(), c.expected);
  }
}

TEST_F(Session, KeepAlivesGoOnAfterTheClockWasSetBack) {
  public_methods = "GET_PARAMETER";
  session = "1;timeout=9";
  Play(kVideo);
  camera.requests.clear();
  // In steps that the supervision does not take for silence.
  for (const auto step : {-5s, 5s}) {
    clock.Step(step);
    Send(0, {kSlice});
  }
  EXPECT_THAT(Methods(), ElementsAre("GET_PARAMETER", "GET_PARAMETER"));
}

TEST_F(Session, ARefusalIsLoggedReportedAndClosesTheSession) {
  for (const std::string method : {"OPTIONS", "DESCRIBE", "PLAY"}) {
    statuses = {{method, "500 Out of %s"}};
    TestInput& input = Start(kVideo);
    AwaitRequest(method);
    EXPECT_THAT(host.log, Contains(LogLine{LogLevel::kNotice,
                                           "Stream: [500] RTSP " + method + ": 500 Out of %s."}));
    EXPECT_THAT(ConnectionReports(), ElementsAre("Channel 0 500"));
    EXPECT_FALSE(input.HasClient());
  }
}

// A reason is the camera's text: what it quotes of the request or of a URL stays out of the log.
TEST_F(Session, ARefusalIsLoggedWithoutTheLoginItQuotes) {
  const struct {
    std::string status;  // {login} stands for the Authorization field
    std::string logged;
  } cases[] = {
      {"403 Refused {login}", "Stream: [403] RTSP OPTIONS: 403 Refused Basic ***."},
      {"403 Refused {login} root:secret", "Stream: [403] RTSP OPTIONS: 403 Refused Basic *** ***."},
      {"404 rtsp://10.0.0.9:554\tx@y", "Stream: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554 x@y."},
      {"404 rtsp://root:secret@10.0.0.9:554/p\x01rtsp://a:b@c",
       "Stream: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554/p rtsp://c."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.status);
    camera.On("OPTIONS", [&](const PeerRequest& request) {
      const std::string login = request.Field("Authorization");
      if (login.empty()) {
        return Answer(request, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"p\"\r\n");
      }
      std::string text = row.status;
      if (const size_t at = text.find("{login}"); at != std::string::npos) {
        text.replace(at, std::string_view("{login}").size(), login);
      }
      return Answer(request, text);
    });
    TestInput& input = Start(kVideo);
    input.uri().user = "root";
    input.uri().password = "secret";
    ASSERT_TRUE(RunUntilLogged("Stream: ["));
    EXPECT_EQ(camera.Requests("OPTIONS").back().Field("Authorization"), "Basic cm9vdDpzZWNyZXQ=");
    EXPECT_THAT(host.log, Contains(LogLine{LogLevel::kNotice, row.logged}));
    EXPECT_EQ(host.CountLogged("cm9vdD") + host.CountLogged("secret"), 0u);
  }
}

TEST_F(Session, ARefusedSetupOrABrokenConnectionIsLeftToTheTimeOut) {
  const auto expect_time_out = [&](const TestInput& input) {
    Step(kSilenceLimit - 1s);
    EXPECT_TRUE(input.HasClient());
    Step(1s);
    EXPECT_FALSE(input.HasClient());
    EXPECT_EQ(host.log.back().text, "Stream: media session timeout.");
  };
  statuses = {{"SETUP", "503 Busy"}};
  TestInput& refused = Start(kVideo);
  refused.session_settings().backchannel_wanted = true;
  AwaitRequest("SETUP");
  EXPECT_THAT(refused.transport_errors, ElementsAre(std::pair(503, "Backchannel Audio"s)));
  EXPECT_THAT(host.events, IsEmpty());
  expect_time_out(refused);

  statuses = {{"DESCRIBE", kNoAnswer}};
  TestInput& broken = Start(kVideo);
  AwaitRequest("DESCRIBE");
  camera.Close();
  ASSERT_TRUE(RunUntilLogged("Stream: [-107] RTSP DESCRIBE"));
  EXPECT_THAT(ConnectionReports(), ElementsAre("Channel 0 -107"));
  expect_time_out(broken);
}

TEST_F(Session, AnEmptyVideoPayloadIsReportedAndSkipped) {
  Play(kVideo + kAudio);
  Send(0, {kKeySlice, "", kSlice});
  EXPECT_THAT(host.log, Contains(LogLine{LogLevel::kInfo,
                                         "Stream: [2004] ClientDataProc: No bytes in frame."}));
  EXPECT_THAT(host.video, SizeIs(1));
  Send(1, {"", "sound"});
  EXPECT_THAT(host.audio, SizeIs(1));
}

// Some cameras end the connection with their challenge. The answer goes on a new one, once.
TEST_F(Session, ACameraThatClosesAfterItsChallengeIsAnsweredOnANewConnection) {
  const std::string authorization = "Basic dXNlcjp3b3Jk";  // user:word
  camera.On("DESCRIBE", [&](const PeerRequest& request) {
    if (request.Field("Authorization") == authorization) return camera.SoundAnswer(request);
    camera.Send(Answer(request, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"p\"\r\n"));
    camera.Close();
    return std::string();
  });
  for (const char* password : {"word", "guess"}) {
    SCOPED_TRACE(password);
    TestInput& input = Start(kVideo);
    input.uri().user = "user";
    input.uri().password = password;
    camera.connections = 0;
    if (password == std::string("word")) {
      AwaitRequest("PLAY");
      Send(0, {kKeySlice, kSlice});
      EXPECT_THAT(host.video, SizeIs(1));
      EXPECT_THAT(input.transport_errors, IsEmpty());
    } else {
      ASSERT_TRUE(RunUntilLogged("Stream: [401] RTSP DESCRIBE: 401 Unauthorized."));
    }
    EXPECT_EQ(camera.connections, 2);
    EXPECT_THAT(camera.Requests("DESCRIBE"), SizeIs(2));
  }
}

TEST_F(Session, ADescriptionWithoutTracksClosesItSilently) {
  TestInput& input = Start("");
  AwaitRequest("DESCRIBE");
  EXPECT_FALSE(input.HasClient());
  EXPECT_THAT(LogTexts(), ElementsAre("Stream connecting to RTSP stream."));
  EXPECT_THAT(host.events, IsEmpty());
}

TEST_F(Session, OnlyAStreamWithoutVideoLivesOnItsAudio) {
  for (const bool video : {false, true}) {
    TestInput& input = Play(kAudio + (video ? kVideo : ""));
    if (video) Send(1, {kKeySlice, kSlice});
    clock.Step(kSilenceLimit - 1s);
    Send(0, {"sound"});
    EXPECT_THAT(host.audio, SizeIs(1));
    Step(1s);
    EXPECT_EQ(input.connected(), !video);
  }
}

TEST_F(Session, ANewPictureSizeCostsOneFrameOrOneSession) {
  const InputOptions watchful{.ignore_resolution_change = false};
  TestInput& input = Start(Track("video", "JPEG/90000", "v"), "", watchful);
  AwaitRequest("PLAY");
  input.SetExpectedWidth(320);
  input.SetExpectedHeight(240);
  Send(0, {JpegPayload(320, 240), JpegPayload(640, 480), JpegPayload(640, 480)});
  EXPECT_THAT(host.video, SizeIs(2));
  EXPECT_EQ(host.log.back().text, "Stream expect resolution of 320x240 but received 640x480");
  EXPECT_EQ(Attempts(), 2U) << "the second for the codec, and none for the size";

  // An H.264 handler knows the size before it has a whole frame, here from an SPS for 320x240.
  TestInput& early = Start(kVideo, "", watchful);
  AwaitRequest("PLAY");
  const std::vector<std::string> start = {"\x67\x42\x00\x1E\xDA\x05\x07\xE4"s, kKeySlice};
  Send(0, start);
  EXPECT_EQ(early.format_changes, 1U);
  EXPECT_EQ(early.GetExpectedWidth(), 320);
  AwaitRequest("PLAY", 2);
  Send(0, start);
  Send(0, {kSlice});
  EXPECT_THAT(host.video, SizeIs(1));
  EXPECT_EQ(Attempts(), 2U);
}

TEST_F(Session, RequestsAndMarksSetTheFlagsOfVideoRecords) {
  TestInput& input = Play(kVideo);
  Send(0, {kKeySlice});
  const auto next_flags = [&] {
    Send(0, {kSlice});
    return host.video.back().flags;
  };
  TiXmlElement request("Input");
  SetAttributes(request, {{"Action", 2}, {"Record", 1}, {"Time", 1}, {"Milliseconds", 0}});
  input.ApplyRecordRequest(request);
  EXPECT_EQ(next_flags(), 0) << "in context 0 a request must name a context";
  request.SetAttribute("Context", 7);
  input.ApplyRecordRequest(request);
  EXPECT_EQ(next_flags(), 0x40);
  request.SetAttribute("Record", 0);
  input.ApplyRecordRequest(request);
  input.SetMotionMark(true);
  EXPECT_EQ(next_flags(), 0x80);
  input.SetRecordMark(true);
  EXPECT_EQ(next_flags(), 0xC0);
}

TEST_F(Session, ATeardownCompletesOnceWithOrWithoutAnAnswerToWaitFor) {
  for (const char* unanswered : {"DESCRIBE", "SETUP", "PLAY"}) {
    SCOPED_TRACE(unanswered);
    statuses = {{unanswered, kNoAnswer}};
    TestInput& input = Start(kVideo);
    AwaitRequest(unanswered);
    std::vector<std::pair<int, std::string>> completions;
    input.Teardown(
        [&](int code, const std::string& text) { completions.emplace_back(code, text); });
    ASSERT_TRUE(RunUntil([&] { return !input.HasClient(); }));
    RunPasses(2);
    EXPECT_THAT(completions, ElementsAre(std::pair(0, "Stream Torndown"s)));
    EXPECT_EQ(input.state(), RtspSessionState::kClosed);
    EXPECT_THAT(Urls("TEARDOWN"), SizeIs(unanswered == "PLAY"s ? 1 : 0));
  }
}

TEST_F(Session, APasswordThatTheCameraEchoesStaysOutOfTheLog) {
  const std::string echo = "rtsp://admin:sesame@camera/live/v";
  statuses = {{"PLAY", "400 Bad URL " + echo}};
  Start(Track("video", "H264/90000", echo));
  AwaitRequest("PLAY");
  EXPECT_EQ(host.CountLogged("rtsp://camera/live/v"), 3U);
  EXPECT_EQ(host.CountLogged("sesame"), 0U);
}

TEST_F(Session, TheFirst404OfATunnelBringsPlainRtspAtOnceUnlessAnOptionInsists) {
  camera.On("GET", [](const PeerRequest&) { return "HTTP/1.0 404 Not Found\r\n\r\n"; });
  TestInput& insisting = Start("", "#transport=rtsph");
  ASSERT_TRUE(RunUntil([&] { return camera.Requests("GET").size() == 2; }));
  ASSERT_TRUE(RunUntil([&] { return insisting.transport_errors.back().first == 404; }));
  RunPasses(3);
  EXPECT_THAT(insisting.transport_types, ElementsAre(6, 6));

  inputs.clear();
  TestInput& input = Add(camera.Url("/stream", "rtsph"));
  ASSERT_TRUE(RunUntil([&] { return !input.transport_errors.empty(); }));
  input.uri().host.clear();  // port 554 of this machine is not ours to try
  RunPasses(3);
  EXPECT_THAT(input.transport_types, ElementsAre(6, 1));
}

// After a 461 the next attempt asks for what was not refused: RTP in the connection after UDP,
// which "rtsp" and "rtspu" both ask for, and UDP after RTP in the connection.
TEST_F(Session, EachRefusedTransportIsFollowedByTheOtherKind) {
  const struct {
    const char* scheme;
    std::vector<uint32_t> types;
  } cases[] = {{"rtspt", {3, 1, 3}}, {"rtsp", {1, 3, 1}}, {"rtspu", {2, 3, 1}}};
  statuses = {{"SETUP", "461 Unsupported"}};
  for (const auto& [scheme, types] : cases) {
    SCOPED_TRACE(scheme);
    Start(kVideo);
    inputs.clear();
    const TestInput& input = Add(camera.Url("/stream", scheme));
    AwaitRequest("SETUP", 2);  // the first refusal is met at once
    EXPECT_EQ(input.transport_types.size(), 2U);
    Step(kReconnectInterval);
    AwaitRequest("SETUP", 3);
    EXPECT_EQ(input.transport_types, types);
    for (size_t index = 0; index < types.size(); ++index) {
      const std::string asked = camera.Requests("SETUP")[index].Field("Transport");
      EXPECT_EQ(asked.find("interleaved") != std::string::npos, types[index] == 3) << asked;
    }
  }
}

// The same holds for the plain RTSP that takes a missing tunnel's place.
TEST_F(Session, AfterATunnelsFallBackARefusalOfUdpBringsRtpInTheConnection) {
  camera.On("GET", [](const PeerRequest&) { return "HTTP/1.0 404 Not Found\r\n\r\n"; });
  TestInput& input = Add(camera.Url("/stream", "rtsph"));
  ASSERT_TRUE(RunUntil([&] { return !input.transport_errors.empty(); }));
  input.uri().host.clear();  // port 554 of this machine is not ours to try
  RunPasses(3);
  ASSERT_THAT(input.transport_types, ElementsAre(6, 1));
  input.Refuse(461, "RTSP SETUP");
  RunPasses(1);
  Step(kReconnectInterval);
  EXPECT_THAT(input.transport_types, ElementsAre(6, 1, 3));
  input.Refuse(461, "RTSP SETUP");
  RunPasses(1);
  Step(kReconnectInterval);
  EXPECT_THAT(input.transport_types, ElementsAre(6, 1, 3, 1));
}

// The tunnel is the transport that reports its own closing.
TEST_F(Session, NoCallbackReachesAnInputThatIsBeingDestroyed) {
  struct Listener final : ipcam::IErrorStatus {
    void OnTransportError(int, const std::string&) override { ++errors; }
    void OnTransportStatus(uint32_t, uint32_t) override {}
    int errors = 0;
  } listener;
  {
    VelmarRTSPInput input(&listener, 1, 0, 0, false);
    input.uri().Parse(camera.Url("/stream", "rtsph"));
    input.Connect();
    input.Disconnect(true);
    EXPECT_EQ(listener.errors, 1);
    input.Connect();
  }
  EXPECT_EQ(listener.errors, 1);
}

TEST_F(Session, ARunningStreamAllocatesNothing) {
  TestInput& input = Play(kVideo + kAudio);
  ConnectHost(nullptr, &PluginIdentity());  // the recording host would allocate
  FdSets sets;
  size_t allocations = 0;
  for (uint16_t i = 0; i < 100; ++i) {
    camera.Send(Interleaved(0, Rtp({i, i, true}, i % 5 == 0 ? kKeySlice : kSlice)) +
                Interleaved(2, Rtp({i, i}, "sound")));
    const size_t before = AllocationsSoFar();
    sets.Clear();
    ASSERT_EQ(sets.Select(input.Supervise(sets, 1) + 1, kPatience), 1);
    input.ProcessFdSets(sets);
    if (i >= 20) allocations += AllocationsSoFar() - before;
  }
  EXPECT_TRUE(input.connected());
  EXPECT_EQ(allocations, 0U);
}

// The sanitizers find what is lost; the heap's size shows what piles up while still reachable.
TEST_F(Session, EndingItInAnyStateLeaksNothing) {
  const auto reach = [&](TestInput& input, const std::string& state) {
    statuses = {{state, kNoAnswer}};
    RunPasses(1);
    if (state != "connecting") AwaitRequest(state == "streaming" ? "PLAY" : state);
    if (state == "streaming") Send(0, {kKeySlice, kSlice});
    input.PushBackchannelAudio(AsBytes("talk"));
  };
  const auto forget = [&] {
    camera.Serve();
    camera.Close();
    camera.requests.clear();
    host.Clear();
  };
  const size_t descriptors = CountOpenDescriptors();
  for (const std::string transport : {"tcp", "udp"}) {
    for (const char* state : {"connecting", "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "streaming"}) {
      SCOPED_TRACE(transport + " " + state);
      TestInput& input = Start(kVideo + kAudio + kMetadata + kAudio + "a=sendonly\r\n",
                               "#bc_audio=supported&transport=" + transport);
      input.session_settings().backchannel_wanted = true;
      size_t heap = 0;
      for (int round = 0; round < 40; ++round) {
        if (round == 10) heap = mallinfo2().uordblks;  // the allocator's caches are full by then
        reach(input, state);
        input.Disconnect(true);
        forget();
      }
      EXPECT_LE(mallinfo2().uordblks, heap + 8192);
      EXPECT_EQ(CountOpenDescriptors(), descriptors);
      reach(input, state);
      inputs.clear();
      forget();
      EXPECT_EQ(CountOpenDescriptors(), descriptors);
    }
  }
}

}  // namespace
}  // namespace tolvik::test
