#include "camera/streams/input.h"

#include <gmock/gmock.h>

#include <climits>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/host_link.h"
#include "http/request_executor.h"
#include "support/certificate.h"
#include "support/loopback.h"
#include "support/recording_host.h"
#include "support/rtsp_peer.h"
#include "support/stepped_clock.h"
#include "util/xml.h"
#include "util/xml_document.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Texts = std::vector<std::string>;

constexpr int32_t kMotionType = 0x004F4644;
constexpr int32_t kAnalyticsType = 0x00564341;

std::string Words(std::initializer_list<int32_t> words) {
  return {reinterpret_cast<const char*>(words.begin()), words.size() * sizeof(int32_t)};
}

// With a header that is longer than its four words.
std::string Message(int32_t type, const std::string& payload) {
  return Words({20, type, 0, static_cast<int32_t>(payload.size()), -1}) + payload;
}

std::string MotionPayload(int32_t offset, int32_t block_length, const std::string& motion) {
  return Words({offset, 0, block_length, 1, 3}) + motion;
}

std::string Motion(bool motion) {
  return Message(kMotionType, MotionPayload(20, 19, motion ? "\0\0\x01"s : "\0\0\0\x01"s));
}

std::string Analytics(const std::string& events) {
  return Message(kAnalyticsType,
                 "junk<?xml version=\"1.0\"?><vca><events>" + events + "</events></vca>");
}

std::string RuleEvent(const std::string& name, const std::string& status = "1") {
  return "<event><rule_name>" + name + "</rule_name><status>" + status + "</status></event>";
}

constexpr const char* kTamperEvent = "<event><type>tamper</type></event>";

class Input : public testing::Test {
 protected:
  void Feed(const Texts& chunks) {
    for (const std::string& chunk : chunks) input_.OnMetadata(AsBytes(chunk), {1700000000, 250});
  }

  // Those since the last call, as "motion 1" or "rule 3: 0".
  Texts TakeEvents() {
    Texts events;
    for (const std::string& text : std::exchange(host_.events, {})) {
      XmlDocument document;
      document.ParseText(text);
      const TiXmlElement& device = *document.RootElement()->FirstChild()->FirstChildElement();
      if (const TiXmlElement* rule = FindElement(device, {"Input", "Rule"})) {
        events.push_back("rule "s + rule->Attribute("ID") + ": " + rule->Attribute("Alarm"));
      } else if (const TiXmlElement* video = FindElement(device, {"Video", "Input"})) {
        events.push_back("motion "s + video->Attribute("Motion"));
      }
    }
    return events;
  }

  bool RunUntil(const std::function<bool()>& done) {
    return RunPassesUntil([&](FdSets& sets) { return input_.PrepareFdSets(sets); },
                          [&](const FdSets& ready) { input_.ProcessFdSets(ready); }, done);
  }

  void Open(uint16_t port) {
    input_.SetActive(true);
    input_.SetRtspPort(port);
    input_.Start(kLoopback);
  }

  RecordingHost host_;
  CInput input_{7, 0, {{0, {"gate", "line"}}, {3, {"yard", "zone"}}, {4, {"tamper", "tamper"}}}};
};

TEST_F(Input, ScalesTheMaskWithoutOverflow) {
  input_.SetMotionReferenceWidth(704);
  input_.SetMotionReferenceHeight(480);
  const std::pair<MaskWindow, MaskWindow> cases[] = {
      {{0, 0, 704, 480}, {0, 0, 9999, 9999}},
      {{704, 480, 10, 10}, {9999, 9999, 0, 0}},
      {{352, 120, 704, 120}, {4999, 2499, 5000, 2499}},
      {{-10, 0, 20, 0}, {-142, 0, 284, 0}},
      {{INT_MIN, 300000, INT_MIN, INT_MAX}, {INT_MIN, 9999, INT_MIN, 0}},
  };
  for (const auto& [pixels, units] : cases) {
    input_.SetMaskWindowScaled(pixels);
    EXPECT_EQ(input_.GetMaskWindow(), units) << pixels.x;
  }

  input_.SetMaskWindow({1, 2, 3, 4});
  input_.SetMotionReferenceHeight(0);
  input_.SetMaskWindowScaled({0, 0, 704, 480});
  EXPECT_EQ(input_.GetMaskWindow(), (MaskWindow{1, 2, 3, 4}));
}

TEST_F(Input, KeepsALimitedNumberOfZones) {
  input_.SetZoneCount(INT_MAX);
  MotionZone zone;
  ASSERT_TRUE(input_.GetZone(63, zone));
  EXPECT_EQ(zone.name, "Zone64");
  EXPECT_EQ(zone.index, 63);
  EXPECT_EQ(zone.object_size, 1);
  for (const int index : {-1, 64}) {
    input_.SetZone(index, zone);
    EXPECT_FALSE(input_.GetZone(index, zone));
  }
}

TEST_F(Input, OpensTheReportedPathAtTheDevicesAddress) {
  input_.SetCameraAddress("10.0.0.5");
  input_.SetStreamAddress("live/main");
  input_.Start("10.0.0.5");
  EXPECT_THAT(host_.log, ElementsAre(LogLine{
                             LogLevel::kInfo,
                             "Input(Input 1): Opening RTSP stream - rtsp://10.0.0.5/live/main."}));

  // A whole URL holds until something calls for a new connection.
  input_.SetStreamAddress("rtspu://10.0.0.9:8554/other");
  input_.SetCameraAddress("10.0.0.5");
  input_.Start("10.0.0.5");
  EXPECT_EQ(input_.GetStreamUri(), "rtspu://10.0.0.9:8554/other");

  const std::pair<int, std::string> ports[] = {{65535, ":65535"}, {65536, ""}, {-1, ""}};
  for (const auto& [port, text] : ports) {
    input_.SetRtspPort(port);
    input_.SetCameraPort(80);
    input_.Start("10.0.0.6");
    EXPECT_EQ(input_.GetStreamUri(), "rtsp://10.0.0.6" + text + "/other");
  }

  input_.SetCameraAddress("10.0.0.7");
  PluginIdentity().SetSecondsPerConnect(0);
  input_.Start("10.0.0.7");
  EXPECT_EQ(input_.GetStreamUri(), "rtsp:///other");
}

TEST_F(Input, LogsWhyATunnelsCertificateWasRefused) {
  const Certificate certificate;
  RtspOptions options{.mounts = {{.tracks = {kH264Track}}}};
  options.certificate_file = certificate.certificate_file();
  options.key_file = certificate.key_file();
  const RtspPeer peer(options);
  input_.SetActive(true);
  input_.SetStreamAddress("rtsphs://127.0.0.1:" + std::to_string(peer.port()) + "/stream");
  input_.AllowConnect();
  ASSERT_TRUE(RunUntil([&] {
    ipcam::GetHttpRequestExecutor()->Perform();
    return host_.CountLogged("Transport error") > 0;
  }));
  EXPECT_THAT(host_.log, Contains(LogLine{LogLevel::kInfo,
                                          "Input 1: Transport error 60 - SSL certificate problem: "
                                          "self-signed certificate."}));
}

TEST_F(Input, ReportsEachChangeOfMotionOnce) {
  const std::string moving = Motion(true);
  Feed({Motion(false), moving.substr(0, 16), moving.substr(16, 9)});
  EXPECT_THAT(host_.events, IsEmpty());
  Feed({moving.substr(25), moving});
  EXPECT_THAT(host_.events,
              ElementsAre(HasSubstr(R"(<Device Number="7"><Video><Input Number="0" Motion="1")"
                                    R"( Time="1700000000" Milliseconds="250")")));

  const std::string no_motion_bytes = Message(kMotionType, MotionPayload(-5, INT_MIN, ""));
  Feed({no_motion_bytes, Motion(false), moving});
  input_.Restart(true);
  Feed({moving});
  EXPECT_THAT(TakeEvents(),
              ElementsAre("motion 1", "motion 0", "motion 1", "motion 0", "motion 1"));
}

TEST_F(Input, MotionEndsWhenTheStreamGoesDown) {
  SteppedClock clock(SteppedClock::kFrozen);
  const Listener silent_camera;
  Open(silent_camera.port());
  ASSERT_TRUE(RunUntil([&] { return input_.HasClient(); }));
  Feed({Motion(true)});
  EXPECT_THAT(TakeEvents(), ElementsAre("motion 1"));
  clock.Step(11s);
  ASSERT_TRUE(RunUntil([&] { return !input_.HasClient(); }));
  EXPECT_THAT(TakeEvents(), ElementsAre("motion 0"));
}

TEST_F(Input, DropsABadMessageAndReadsTheNext) {
  const std::string good = Motion(true);
  const std::string body = good.substr(16);
  const int32_t size = body.size();
  const auto motion = [](const std::string& payload) { return Message(kMotionType, payload); };
  const std::pair<const char*, Texts> cases[] = {
      {"a start that is too short", {good.substr(0, 15)}},
      {"longer than announced", {good + "x"}},
      {"a second chunk that overshoots", {good.substr(0, 20), good}},
      {"the middle of a message", {"<event><rule_name>gate</rule_name>"}},
      {"a negative header length", {Words({-16, kMotionType, 0, size + 32}) + body}},
      {"a negative payload length", {Words({size + 20, kMotionType, 0, -4}) + body}},
      {"too large", {motion(MotionPayload(20, 17, std::string(65497, 1)))}},
      {"an unknown type", {Message(1, MotionPayload(20, 17, "x"))}},
      {"a payload cut short", {motion(Words({0, 0, 17, 1}))}},
      {"motion bytes before the payload", {motion(MotionPayload(-4, 17, "x"))}},
      {"motion bytes past the end", {motion(MotionPayload(20, 18, "x"))}},
      {"offset and length that wrap", {motion(MotionPayload(INT_MAX, INT_MAX, "x"))}},
      {"other kinds of block",
       {motion(Words({20, 1, 17, 1, 3, 1})), motion(Words({20, 0, 17, 0, 3, 1})),
        motion(Words({20, 0, 17, 1, 2, 1}))}},
      {"XML that does not parse", {Analytics(RuleEvent("gate") + "<event>")}},
  };
  for (const auto& [what, chunks] : cases) {
    Feed(chunks);
    EXPECT_THAT(TakeEvents(), IsEmpty()) << what;
    Feed({good, Motion(false)});
    EXPECT_THAT(TakeEvents(), ElementsAre("motion 1", "motion 0")) << what;
  }
  EXPECT_THAT(host_.log, IsEmpty());
}

TEST_F(Input, TurnsAnalyticsEventsIntoAlarms) {
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += "<event><type>other</type></event>";
  const size_t room = 65536 - Analytics(RuleEvent("gate")).size();

  const std::pair<std::string, Texts> cases[] = {
      {RuleEvent("yard", "2") + RuleEvent("gate", "4") + RuleEvent("yard"),
       {"rule 3: 1", "rule 0: 1"}},
      {RuleEvent("yard", "3") + RuleEvent("yard", "") + RuleEvent("shed") + RuleEvent("") +
           "<event><rule_name>yard</rule_name></event><event><type/></event>" + RuleEvent("gate"),
       {"rule 0: 1"}},
      {kTamperEvent + ""s + kTamperEvent, {"rule 4: 1", "rule 4: 0", "rule 4: 1", "rule 4: 0"}},
      {"<event><id>1</id></event>" + RuleEvent("gate"), {}},
      {thirteen + RuleEvent("gate") + RuleEvent("yard"), {"rule 0: 1"}},
      {std::string(room, ' ') + RuleEvent("gate"), {"rule 0: 1"}},
  };
  for (const auto& [events, alarms] : cases) {
    const std::string message = Analytics(events);
    Feed({message.substr(0, 40), message.substr(40)});
    EXPECT_EQ(TakeEvents(), alarms) << events.substr(0, 200);
    input_.EndAllAnalyticsEvents();
    TakeEvents();
  }
  EXPECT_THAT(host_.log, Contains(LogLine{LogLevel::kTrace,
                                          "Input 1 - Analytics Event Started. name = yard \n"}));
}

TEST_F(Input, EndsAnalyticsEventsThatAreNoLongerConfirmed) {
  const Listener silent_camera;
  Open(silent_camera.port());
  ASSERT_TRUE(RunUntil([&] { return input_.HasClient(); }));
  const auto after = [&](const Texts& chunks) {
    Feed(chunks);
    input_.ProcessFdSets({});
    return TakeEvents();
  };
  const std::string gate = Analytics(RuleEvent("gate"));
  const Texts four_quiet(4, Motion(false));
  const Texts all_ended = {"rule 0: 0", "rule 3: 0", "rule 4: 0"};

  EXPECT_THAT(after({gate}), ElementsAre("rule 0: 1"));
  EXPECT_THAT(after(four_quiet), IsEmpty());
  EXPECT_THAT(after({gate}), IsEmpty());
  EXPECT_THAT(after(four_quiet), IsEmpty());
  EXPECT_EQ(after({Motion(false)}), all_ended);
  EXPECT_THAT(after(four_quiet), IsEmpty());

  EXPECT_THAT(after({gate}), ElementsAre("rule 0: 1"));
  input_.Restart(true);
  EXPECT_EQ(after({}), all_ended);

  // With nothing to wait on, the loop calls only this half of the pair.
  Feed({gate});
  TakeEvents();
  FdSets sets;
  EXPECT_EQ(input_.PrepareFdSets(sets), -1);
  EXPECT_EQ(TakeEvents(), all_ended);
  EXPECT_EQ(host_.CountLogged("Input 1 - ALL Analytics Events have ENDED. \n"), 3U);
}

TEST_F(Input, StreamsWithTheHostsLoginAndMarksFramesWithMotion) {
  const RtspPeer peer({.mounts = {{.tracks = {kH264Track},
                                   .metadata = {Motion(true), Analytics(RuleEvent("yard"))},
                                   .metadata_packet_size = 64}},
                       .login = RtspLogin::kDigest,
                       .transports = RtspTransports::kTcp});
  input_.SetUserName("viewer");
  input_.SetPassword("sesame");
  input_.SetStreamAddress("rtsp://other:stale@127.0.0.1/stream");
  input_.Restart(true);
  Open(peer.port());
  ASSERT_TRUE(RunUntil([&] {
    return input_.IsAnyAnalyticsEventActive() && !host_.video.empty() &&
           host_.video.back().flags == 0x80;
  }));
  EXPECT_EQ(host_.video.back().source.value(), 0x360700U);
  EXPECT_EQ(host_.CountEvents(R"(TransportStatus="3")"), peer.Events(RtspEvent::kConnected).size());
  EXPECT_EQ(host_.CountLogged("sesame") + host_.CountLogged("stale"), 0U);

  // Switched off, it hangs up and stays off until it is started again.
  FdSets sets;
  input_.SetEnabled(false);
  EXPECT_EQ(input_.PrepareFdSets(sets), -1);
  EXPECT_FALSE(input_.connected());
  input_.Start(kLoopback);
  input_.SetEnabled(true);
  EXPECT_EQ(input_.PrepareFdSets(sets), -1);
  input_.Start(kLoopback);
  ASSERT_TRUE(RunUntil([&] { return input_.connected(); }));

  input_.SetCodecType(5);
  EXPECT_FALSE(input_.connected());
}

}  // namespace
}  // namespace tolvik::test
