// The rules of a session that need no peer.
#include <gmock/gmock.h>

#include "rtsp/error_status.h"
#include "rtsp/record_requests.h"
#include "rtsp/session/presentation_clock.h"
#include "rtsp/session/stream_options.h"
#include "rtsp/session/texts.h"
#include "rtsp/session/track_choice.h"
#include "support/stepped_clock.h"
#include "transport/uri/stream_uri.h"
#include "util/text.h"
#include "util/xml.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;

TEST(ErrorStatus, NamesTheCodeWhenThereIsNoDetail) {
  RtspErrorStatus status;
  status.SetText(401, "RTSP PLAY", "Unauthorized");
  EXPECT_EQ(status.text, "RTSP PLAY: Unauthorized");
  status.SetText(-32, "RTSP PLAY", nullptr);
  EXPECT_EQ(status.text, "RTSP PLAY error code -32");
  status.SetText(404, "Tunnel", std::string());
  EXPECT_EQ(status.text, "Tunnel: error code 404");
}

// A password holds anything when the stream URI writes it, and only what RFC 3986 allows when a
// camera does.
TEST(SessionTexts, ALoginIsTakenOutOfAUrl) {
  const struct {
    const char* address;
    const char* user;
    const char* password;
    const char* logged;
  } written[] = {
      // As "moved to rtsp://admin:a/b@c d@camera" would be.
      {"rtsp://camera", "admin", "a/b@c d", "moved to rtsp://camera"},
      {"rtsp://10.0.0.5/track1", "admin", "pa/ss", "moved to rtsp://10.0.0.5/track1"},
      {"rtsp://10.0.0.5/track1", "admin", "pa?ss", "moved to rtsp://10.0.0.5/track1"},
      {"rtsp://10.0.0.5/track1", "admin", "pa#ss", "moved to rtsp://10.0.0.5/track1"},
      {"rtsp://10.0.0.5/track1", "ad:min", "p@:%41", "moved to rtsp://10.0.0.5/track1"},
      {"rtsp://10.0.0.5/track1", "admin", "p\"<>\\^`{|}\x01", "moved to rtsp://10.0.0.5/track1"},
  };
  for (const auto& [address, user, password, logged] : written) {
    transport::ContentStreamFragmentUri uri;
    ASSERT_EQ(uri.Parse(address), 0);
    uri.user = user;
    uri.password = password;
    uri.embed_credentials = true;
    const std::string text = uri.ToString();
    EXPECT_EQ(WithoutLogin("moved to " + text), logged) << text;
    transport::ContentStreamFragmentUri read;
    EXPECT_EQ(read.Parse(text), 0) << text;
    EXPECT_EQ(read.user, user);
    EXPECT_EQ(read.password, password);
  }

  const std::pair<const char*, const char*> cases[] = {
      {"rtsp://admin:secret@camera/live", "rtsp://camera/live"},
      {"moved to rtsp://admin:a%2Fb%40c%20d@camera", "moved to rtsp://camera"},
      {"rtsp://10.0.0.5: refused, ask admin@example.com",
       "rtsp://10.0.0.5: refused, ask admin@example.com"},
      {"rtsp://10.0.0.5\tadmin@example.com", "rtsp://10.0.0.5\tadmin@example.com"},
      {"rtsp://camera/track1", "rtsp://camera/track1"},
      {"rtsp://10.0.0.5/live@2/track1", "rtsp://10.0.0.5/live@2/track1"},
      {"rtsp://u:p@a?x@y rtsp://b#@ http://v:w@c:80/d@e",
       "rtsp://a?x@y rtsp://b#@ http://c:80/d@e"},
      {"video@1", "video@1"},
      {"a@b rtsp://camera", "a@b rtsp://camera"},
      {"rtsp://", "rtsp://"},
      // What no URL holds ends it, and an "@" after it is no login.
      {R"({"url":"rtsp://10.0.0.1:554","owner":"ops@site.example"})",
       R"({"url":"rtsp://10.0.0.1:554","owner":"ops@site.example"})"},
      {R"(<a href="rtsp://10.0.0.1:554">admin@cam</a>)",
       R"(<a href="rtsp://10.0.0.1:554">admin@cam</a>)"},
      {R"(<a href="rtsp://root:topsecret@camera/live">)", R"(<a href="rtsp://camera/live">)"},
  };
  for (const auto& [text, logged] : cases) EXPECT_EQ(WithoutLogin(text), logged);
  for (const char end : "\"<>\\^`{|}\0\x01\x1F\x7F"sv) {
    const std::string text = "rtsp://10.0.0.5" + std::string(1, end) + "ops@x";
    EXPECT_EQ(WithoutLogin(text), text) << int{end};
  }
}

TEST(SessionTexts, AnSdpValueComesFromTheFirstLineWithOneColon) {
  const char* lines = "m=video 0\r\na=control:rtsp://camera/1\r\na=control:track1\na=control:2";
  EXPECT_EQ(FindSdpLineValue(lines, "a=control"), "track1");
  EXPECT_EQ(FindSdpLineValue(lines, "control"), "");
  EXPECT_EQ(FindSdpLineValue(lines, "m=video 0"), "");
}

TEST(TrackChoice, TheFirstRuleThatHoldsNamesTheChoice) {
  struct Case {
    VideoTrackWish wish;
    size_t index;
    const char* control;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {{}, 0, "", ""},
      {{.stream_index = 2}, 1, "track2", std::nullopt},
      {{.stream_index = 2}, 2, "", "stream index override index: 2"},
      {{.stream_index = 2, .track_number = 3}, 2, "track3", "stream index override index: 2"},
      {{.stream_index = 2, .track_number = 3}, 1, "track3", "track index override track: 3"},
      {{.track_number = 3}, 1, "trackID=3", std::nullopt},
      {{.track_number = 3}, 1, "track31", std::nullopt},
      {{.track_number = 3, .track_id = "4"}, 1, "trackID=4", std::nullopt},
      {{.track_id = "3"}, 1, "trackID=1", std::nullopt},
      {{.track_id = "3"}, 2, "rtsp://camera/live/trackID=3", "trackID override: 3"},
      {{.track_id = "3"}, 1, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchVideoTrack(c.wish, c.index, c.control), c.reason) << "row " << &c - cases;
  }
}

StreamOptions Read(const KeyValueMap& map, StreamOptions options = {}) {
  options.ReadForConnection(map);
  options.ReadForClient(map);
  return options;
}

TEST(StreamOptions, NumbersAreReadFromTheStartAndHeldToTheirRanges) {
  EXPECT_EQ(Read({{"stream", "2x"}}).video_track.stream_index, 2);
  EXPECT_EQ(Read({{"stream", "x"}}).video_track.stream_index, 0);
  EXPECT_EQ(Read({{"trackID", " 7 8"}}).video_track.track_id, "7");

  const std::pair<const char*, int> rates[] = {{"1000", 8000},  {"1001", 1001},  {"31999", 31999},
                                               {"32000", 8000}, {"81536", 8000}, {"fast", 8000}};
  for (const auto& [text, rate] : rates) {
    EXPECT_EQ(Read({{"bc_samplerate", text}}).backchannel.sample_rate, rate) << text;
  }
  const std::pair<const char*, int> ports[] = {{"8080x", 8080}, {"-1", 0}, {"", 0}};
  for (const auto& [text, port] : ports) {
    EXPECT_EQ(GetPortFragmentOption({{"port", text}}, "port"), port) << text;
  }
}

TEST(StreamOptions, TheKeepAliveMethodAndTheOverrideDecideOnReceiverReports) {
  const std::pair<KeyValueMap, bool> cases[] = {
      {{}, true},
      {{{"tunnel_alive", "Auto"}}, true},
      {{{"tunnel_alive", "options please"}}, true},
      {{{"tunnel_alive", "none"}}, false},
      {{{"tunnel_alive", "OPTION"}}, false},
      {{{"RR_override", "TRUE"}}, false},
      {{{"RR_override", "1"}}, false},
      {{{"RR_override", "yes"}}, true},
      {{{"RR_override", "true story"}}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.first).PostsReceiverReports(), c.second) << "row " << &c - cases;
  }
}

TEST(StreamOptions, OnlyTheChoicesOfOneConnectionStartAfresh) {
  const StreamOptions first = Read({{"stream", "2"},
                                    {"timestamp", "rtcp"},
                                    {"bc_audio", "supported"},
                                    {"bc_mode", "ts"},
                                    {"http", "1"},
                                    {"tunnel_alive", "OPTIONS"}});
  EXPECT_EQ(first.time_source, TimeSource::kLocalUntilRtcp);
  EXPECT_TRUE(first.backchannel_supported);

  const StreamOptions second = Read({{"http", "0"}}, first);
  EXPECT_EQ(second.video_track.stream_index, 0);
  EXPECT_EQ(second.time_source, TimeSource::kCamera);
  EXPECT_FALSE(second.backchannel_supported);
  EXPECT_EQ(second.backchannel.mode, transport::BackchannelParams::Mode::kCaptureTime);
  EXPECT_TRUE(second.http_1_0);
  EXPECT_EQ(second.keep_alive, KeepAliveMethod::kOptions);
}

class PresentationTimes : public testing::Test {
 protected:
  // How far from `now_` a payload lands whose own time is `ahead` of it, in milliseconds.
  int64_t Time(std::chrono::milliseconds ahead, std::optional<double> play_time = {},
               TrackKind kind = TrackKind::kVideo) {
    return clock_.TimePayload(kind, {now_ + ahead, play_time}, now_) -
           now_.time_since_epoch() / 1ms;
  }

  PresentationClock clock_;
  WallTime now_{1'700'000'000s};
};

TEST_F(PresentationTimes, AClockThatIsOffBy61SecondsIsRebasedForEveryTrackAndSession) {
  EXPECT_EQ(Time(60'999ms), 60'999);
  EXPECT_EQ(Time(-60'999ms), -60'999);
  EXPECT_EQ(Time(61s), 0);
  EXPECT_EQ(Time(61'040ms, {}, TrackKind::kAudio), 40);
  clock_.StartSession(TimeSource::kCamera);
  EXPECT_EQ(Time(121s), 60'000);
  EXPECT_EQ(Time(0s), 0);
}

TEST_F(PresentationTimes, TheLocalClockServesForGoodOrUntilASenderReport) {
  clock_.StartSession(TimeSource::kLocal);
  EXPECT_EQ(Time(5s, 1.0), 0);
  clock_.StartSession(TimeSource::kLocalUntilRtcp);
  EXPECT_EQ(Time(5s), 0);
  EXPECT_EQ(Time(5s, 1.0), 5000);
  EXPECT_EQ(Time(5s, {}, TrackKind::kAudio), 5000);
}

TEST_F(PresentationTimes, ASenderReportDoesNotTakeATrackBackBeforeItsStart) {
  EXPECT_EQ(Time(0s), 0);
  now_ += 2s;
  EXPECT_EQ(Time(-30s, 2.25), 250);
  EXPECT_EQ(Time(-30s, 0.0), -30'000);
  EXPECT_EQ(Time(-30s, 1e300), -30'000);
  clock_.StartSession(TimeSource::kCamera);
  EXPECT_EQ(Time(-30s, 2.25), -30'000);
}

TiXmlElement Request(int action, int record, int64_t seconds, int milliseconds = 0) {
  TiXmlElement request("Input");
  SetAttributes(
      request,
      {{"Action", action}, {"Record", record}, {"Time", seconds}, {"Milliseconds", milliseconds}});
  return request;
}

TEST(RecordRequests, EachActionLastsUntilItsOwnEnd) {
  SteppedClock clock(SteppedClock::kFrozen);
  RecordRequests requests;
  requests.Apply(Request(1, 1, 0));
  requests.Apply(Request(2, 1, 0));
  requests.Apply(Request(1, 0, UnixSeconds() - 1));
  EXPECT_TRUE(requests.AnyActive());

  requests.Apply(Request(2, 0, UnixSeconds() + 1, 500));
  clock.Step(1499ms);
  EXPECT_TRUE(requests.AnyActive());
  clock.Step(1ms);
  EXPECT_FALSE(requests.AnyActive());

  requests.Apply(Request(3, 0, INT64_MAX));
  EXPECT_TRUE(requests.AnyActive());
}

TEST(RecordRequests, ARequestThatLacksANumberIsIgnored) {
  for (const char* name : {"Action", "Record", "Time", "Milliseconds"}) {
    TiXmlElement request = Request(1, 1, 0);
    request.SetAttribute(name, "soon");
    RecordRequests requests;
    requests.Apply(request);
    EXPECT_FALSE(requests.AnyActive()) << name;
  }
}

class Backchannel : public testing::Test {
 protected:
  using Source = transport::BackchannelAudioSource;

  void Request(Source& source) {
    source.getNextFrame(room_,
                        [this](const transport::FrameInfo& frame) { got_.push_back(frame); });
  }

  SteppedClock clock_{SteppedClock::kFrozen};
  transport::FdSetTaskScheduler scheduler_;
  std::array<uint8_t, 200> room_{};
  std::vector<transport::FrameInfo> got_;
};

TEST_F(Backchannel, ABlockCarriesItsTimeItsDurationAndWhatWasCut) {
  using Mode = transport::BackchannelParams::Mode;
  Source captured(scheduler_, {.mode = Mode::kCaptureTime});
  Source delivered(scheduler_, {.sample_rate = 16000});
  captured.PushFrame(std::vector<uint8_t>(160));
  delivered.PushFrame(std::vector<uint8_t>(800));
  clock_.Step(1s);
  Request(captured);
  Request(delivered);
  ASSERT_EQ(got_.size(), 2U);
  EXPECT_THAT(got_[0], testing::FieldsAre(160, 0, WallNow() - 1s, 20ms, 0));
  EXPECT_THAT(got_[1], testing::FieldsAre(200, 600, WallNow(), 50ms, 0));
}

TEST_F(Backchannel, ATriggerThatFiresAfterTheQueueWasEmptiedDeliversNothing) {
  Source source(scheduler_, {});
  source.PushFrame(AsBytes("one"));
  source.PushFrame(AsBytes("two"));
  for (int i = 0; i < 3; ++i) Request(source);
  scheduler_.perform({});
  EXPECT_EQ(got_.size(), 2U);

  source.PushFrame(AsBytes("three"));
  source.AnnounceQueuedFrames();
  scheduler_.perform({});
  EXPECT_EQ(got_.size(), 3U);
}

}  // namespace
}  // namespace tolvik::test
