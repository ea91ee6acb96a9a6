// How a device learns its camera, what it tells the host of it, and how it gets over failures.

#include <sys/socket.h>

#include <algorithm>

#include "camera/device_fixture.h"
#include "camera/send_allowance.h"
#include "camera/streams/input.h"
#include "support/rtsp_peer.h"
#include "support/scripted_rtsp_peer.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Fate = ScriptedCamera::Fate;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

const Bodies kInitialQuery = {
    List("System.Info.*,System.Status.VideoIn.Ch0.standard,Network.*,VideoIn.Ch0.color.*,"
         "Version.*,AudioIn.*,AudioOut.*,brand.brand"),
    List("VCA.Ch0.enable,VCA.Ch0.nbrofrule"),
    List("BITXT.Ch0.St0.*"),
    Query("VideoCodec.Ch0.St0.standard"),
    List("Event.Notify.tcp.listenport"),
    List("Server.RTSP.S0.port"),
    List("UART.*"),
    "query=ptzinfo",
    List("Brand.prodshortname"),
    List("System.DateTime.syncsource,System.DateTime.NTP.nbrofserver,System.DateTime.NTP.s0,"
         "System.DateTime.TZ.name"),
    List("MD.*"),
    List("Server.RTSP.S0.Unicast.RTP0.includeaudio,Server.RTSP.S0.Unicast.RTP0.includemeta,"
         "Server.RTSP.S0.Unicast.RTP0.url"),
};

// All that the scripted camera is asked when nothing goes wrong.
Bodies WholeDiscovery() {
  Bodies bodies = kInitialQuery;
  bodies.insert(bodies.end(),
                {Update("Event.Notify.tcp&enable=yes"), List("DIDO.DI.Ch0.trig"),
                 List("DIDO.DI.Ch1.trig"), List("DIDO.DO.Ch0.trig"),
                 List("VideoCodec.Ch0.St0.standard"), "ptzid=2&aux=osd_display_all,0",
                 Query("VideoCodec.Ch0.St0.h264.maxfps,VideoCodec.Ch0.St0.h264.resolution"),
                 List("VideoCodec.Ch0.St0.h264.resolution,VideoCodec.Ch0.St0.h264.maxfps,"
                      "VideoCodec.Ch0.St0.h264.qvalue")});
  return bodies;
}

Bodies Beyond(Bodies bodies, const Bodies& usual) {
  for (const std::string& body : usual) {
    const auto found = std::find(bodies.begin(), bodies.end(), body);
    if (found != bodies.end()) bodies.erase(found);
  }
  return bodies;
}

class Discovery : public DeviceFixture {
 protected:
  void Set(const KeyValueMap& parameters) {
    for (const auto& [name, value] : parameters) camera_.parameters[name] = value;
  }
};

TEST_F(Discovery, DescribesTheCameraAndOpensItsStreamOnceTheQueueHasDrained) {
  EXPECT_THAT(Settle(), IsEmpty());
  Set({{"BITXT.Ch0.St0.Rect0.enable", "yes"},
       {"BITXT.Ch0.St0.Rect0.position", "1000:5000"},
       {"BITXT.Ch0.St0.Rect0.size", "9999x2500"},
       {"MD.Ch0.Z0.enable", "no"},
       {"MD.Ch0.Z1.enable", "yes"},
       {"MD.Ch0.Z1.position", "100:200,300:50,,250:400,120:220"},
       {"MD.Ch0.Z1.sensitivity", "102"},
       {"MD.Ch0.Z1.objectsize", "127"},
       {"Version.firmware", "update 7"}});
  Introduce();
  RunUntil([&] { return camera_.bodies.size() == kInitialQuery.size(); });
  EXPECT_THAT(camera_.last_request, HasSubstr("\r\nAuthorization: Basic cm9vdDpzZWNyZXQ=\r\n"));
  EXPECT_EQ(host_.CountLogged("Opening RTSP stream"), 0u);

  EXPECT_EQ(Settle(), WholeDiscovery());
  EXPECT_EQ(host_.CountLogged(Concat("rtsp://127.0.0.1:", camera_.rtsp_port.port(), "/stream")),
            1u);
  EXPECT_EQ(reports_, 2);  // at the last PTZ answer, and at the end
  EXPECT_EQ(host_.CountEvents("Alarm"), 0u);
  EXPECT_EQ(
      Description(),
      Concat("<Device Number='3' Enabled='1' ipAddress='127.0.0.1' username='root' "
             "password='secret' OEM='Rerozizo' Name='BOX100' Serial='02:00:00:00:00:01' "
             "Firmware='update 7' Port='",
             camera_.port(),
             "'><Video Inputs='1'><Input Number='0' Name='Input 1' Brightness='100' Contrast='50' "
             "Saturation='0' Sharpness='80' Hue='20'>"
             "<Schedule><Entry FirstHour='0' LastHour='167' Record='1' /></Schedule>"
             "<Motion PreMotion='1000' PostMotion='1000' />"
             "<Mask Left='70' Top='288' Width='704' Height='144' />"
             "<DigPTZ><Presets MaxPresets='16' /></DigPTZ></Input></Video>"
             "<Audio Inputs='2'><Input Number='0' Name='RTSP Audio'>"
             "<Schedule><Entry FirstHour='0' LastHour='167' Record='0' /></Schedule></Input>"
             "<Input Number='1' Name='Audio Output' Output='1' /></Audio>"
             "<Codec MinStandard='0' MaxStandard='5'><Framerate Min='1' Max='25' />"
             "<Resolution Name='352x288' Width='352' Height='288' />"
             "<Resolution Name='704x576' Width='704' Height='576' />"
             "<Encoder Number='0' Running='0'><Channel Number='0' Enabled='1' Standard='5' "
             "Width='352' Height='288' Framerate='25' Quality='5' ID='3539712' MotionWindows='2' "
             "MotionIncludeOnly='1'><Motion Left='100' Right='300' Top='50' Bottom='400' "
             "Exclude='0' Sensitivity='60' Percentage='50' /></Channel>"
             "<AudioChannel Number='0' Enabled='1' Standard='0' SampleRate='8000' "
             "BufSizeSamples='768' ID='3539728' />"
             "<AudioChannel Number='1' Enabled='0' Standard='0' SampleRate='8000' "
             "BufSizeSamples='1000' ID='3539729' /></Encoder></Codec>"
             "<Trigger Inputs='2' Outputs='1'>"
             "<Input Number='0' Name='Input 1' NormallyClosed='1' />"
             "<Input Number='1' Name='Input 2' NormallyClosed='1' />"
             "<Output Number='0' Name='Output 1' NormallyLow='1' Relay='0' /></Trigger></Device>"));
  EXPECT_THAT(SettleAfter(10 * kInterval), IsEmpty());
}

TEST_F(Discovery, ACameraThatHasNotAnsweredIsDescribedAsEmpty) {
  EXPECT_EQ(Description(),
            "<Device Number='3' Enabled='0' ipAddress='' username='' password='' OEM='' Name='' "
            "Serial='' Firmware='' Port='80'><Video Inputs='0' /><Codec>"
            "<Framerate Min='0' Max='30' /><Encoder Number='0' Running='0' /></Codec>"
            "<Trigger Inputs='0' Outputs='0' /></Device>");
  EXPECT_EQ(SavedDescription(), Description());
  EXPECT_EQ(AnalyticsDescription(), "<Device Number='3' />");
}

TEST_F(Discovery, TheOtherFamilyHasSizesInPixelsAndNeitherHueNorMask) {
  camera_.parameters.erase("Version.hardware");
  Set({{"version.hardware", "board-DMVA2-b"},
       {"Brand.brand", "Nobody"},
       {"VideoCodec.Ch0.St0.standard", "mjpeg"},
       {"VideoCodec.Ch0.St0.mjpeg.resolution", "480x270"}});
  camera_.offers["VideoCodec.Ch0.St0.mjpeg.resolution"] = "s_select|480x270,640x360";
  Discover();
  EXPECT_THAT(Description(),
              AllOf(Not(HasSubstr("Hue")), Not(HasSubstr("<Mask")), HasSubstr("OEM=''"),
                    HasSubstr("<Resolution Name='480x264' Width='480' Height='264' />"),
                    HasSubstr("Standard='0' Width='480' Height='264' Framerate='10' Quality='7'"),
                    HasSubstr("BufSizeSamples='1000' ID='3539728'")));

  Configure(
      "<Device><Video><Input Number='0' Hue='10'/></Video>"
      "<Codec><Encoder><Channel Number='0' Width='800' Height='448'/></Encoder></Codec>"
      "</Device>");
  EXPECT_EQ(Settle().at(0), Update("VideoCodec.Ch0.St0.mjpeg&resolution=800x450"));
}

TEST_F(Discovery, ForcesTheSettingsThatThePluginDependsOn) {
  Set({{"Network.dns0", "0.0.0.0"},
       {"AudioIn.Ch0.adc.frequency", "16000"},
       {"BITXT.Ch0.St0.enable", "no"},
       {"BITXT.Ch0.St0.Date0.enable", "yes"},
       {"BITXT.Ch0.St0.Time0.enable", "no"},
       {"BITXT.Ch0.St0.Name0.enable", "yes"},
       {"BITXT.Ch0.St0.Rect0.enable", "yes"},
       {"BITXT.Ch0.St0.Rect0.fill", "255,255,255"},
       {"BITXT.Ch0.St0.Rect0.alpha", "128"},
       {"System.DateTime.syncsource", "manual"},
       {"System.DateTime.TZ.name", "CET"},
       {"System.DateTime.NTP.s0", "127.0.0.12"},
       {"MD.enable", "no"},
       {"Server.RTSP.S0.Unicast.RTP0.includemeta", "no"}});
  EXPECT_THAT(
      Beyond(Discover(), WholeDiscovery()),
      ElementsAre(Update("Network&dns0=8.8.8.8"), Update("AudioIn.Ch0.adc&frequency=8000"),
                  List("AudioIn.*"), List("AudioOut.*"), Update("BITXT.Ch0.St0&enable=yes"),
                  Update("BITXT.Ch0.St0.Date0&enable=no"), Update("BITXT.Ch0.St0.Name0&enable=no"),
                  Update("BITXT.Ch0.St0.Rect0&fill=0,0,0&alpha=255"),
                  Update("System.DateTime&syncsource=ntp"), Update("System.DateTime.TZ&name=UTC"),
                  Update("System.DateTime.NTP&s0=127.0.0.1"), Update("System.DateTime&syncnow=ntp"),
                  Update("MD&enable=yes"), Update("Server.RTSP.S0.Unicast.RTP0&includemeta=yes")));
  EXPECT_THAT(Description(),
              AllOf(HasSubstr("<AudioChannel Number='0'"), HasSubstr("<AudioChannel Number='1'")));
  EXPECT_EQ(Discover(), WholeDiscovery());
}

TEST_F(Discovery, ACameraThatWillNotGoTo8000HzIsAskedOncePerQuery) {
  Set({{"AudioIn.Ch0.adc.frequency", "16000"}});
  camera_.takes_updates = false;
  for (int round = 0; round < 2; ++round) {
    EXPECT_THAT(Beyond(Discover(), WholeDiscovery()),
                ElementsAre(Update("AudioIn.Ch0.adc&frequency=8000"), List("AudioIn.*"),
                            List("AudioOut.*")));
  }
  EXPECT_THAT(Description(),
              AllOf(HasSubstr("<Audio Inputs='1'>"), Not(HasSubstr("<AudioChannel"))));
}

TEST_F(Discovery, FindsAPtzHeadInAnyOfFourWays) {
  const KeyValueMap usual = camera_.parameters;
  const std::pair<KeyValueMap, bool> cases[] = {
      {{}, false},
      {{{"System.Info.option.ptzcam", "pelco-d"}}, true},
      {{{"System.Info.option.uart2", "probe"}}, true},
      {{{"System.Info.option.uart2", "off"}}, false},
      {{{"UART.nbrofchannel", "2"}}, true},
      {{{"Brand.prodshortname", "VIR110"}}, true},
      {{{"Brand.prodshortname", "VIR110"}, {"Version.hardware", "DMVA2"}}, false},
      {{{"Brand.prodshortname", "VIR110"}, {"System.Info.option.ptzcam", "unknown"}}, false},
  };
  for (const auto& [parameters, supported] : cases) {
    device_ = std::make_unique<CDevice>(3);
    camera_.parameters = usual;
    Set(parameters);
    Discover();
    EXPECT_EQ(Contains(Description(), "<PTZ Supported='1'"), supported)
        << testing::PrintToString(parameters);
  }

  // Without an id from the PTZ script, the model alone is not enough. The query is not repeated.
  device_ = std::make_unique<CDevice>(3);
  Set({{"System.Info.option.ptzcam", "none"}});
  camera_.Script("ptzinfo", {.reply = "HTTP/1.1 503 Service Not Available\r\n\r\n"});
  EXPECT_THAT(Discover(), SizeIs(WholeDiscovery().size() - 1));
  EXPECT_THAT(Description(), Not(HasSubstr("<PTZ")));
  EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
}

TEST_F(Discovery, ListsTheAnalyticsRulesWithTamperBehindThem) {
  Set({{"VCA.Ch0.enable", "yes"},
       {"VCA.Ch0.nbrofrule", "2"},
       {"VCA.Ch0.Rl0.name", "door"},
       {"VCA.Ch0.Rl0.type", "presence"},
       {"VCA.Ch0.Rl1.name", "no type"},
       {"VCA.Ch0.Rl1.type", ""},
       {"VCA.Ch0.Rl13.name", "gate"},
       {"VCA.Ch0.Rl13.type", "enter"},
       {"VCA.Ch0.Tp.enable", "yes"}});
  EXPECT_THAT(Beyond(Discover(), WholeDiscovery()),
              ElementsAre(List("VCA.Ch0.Rl*,VCA.Ch0.nbrofrule,VCA.Ch0.Tp.enable")));
  EXPECT_EQ(AnalyticsDescription(),
            "<Device Number='3'><Input Number='0' DevicesID='3538944' DeviceNumber='3' "
            "InputNumber='0'><Rule ID='0' Name='door' /><Rule ID='2' Name='tamper' />"
            "<Rule ID='13' Name='gate' /></Input></Device>");

  Set({{"VCA.Ch0.nbrofrule", "0"}});
  EXPECT_THAT(Beyond(Discover(), WholeDiscovery()), ElementsAre(List("VCA.Ch0.Tp.enable")));
  EXPECT_THAT(AnalyticsDescription(), HasSubstr("'0'><Rule ID='0' Name='tamper' /></Input>"));
}

TEST_F(Discovery, WhatTheCameraSaysCannotOverflowOrAddParameters) {
  Set({{"MD.Ch0.nbrofzone", "2000000000"},
       {"MD.Ch0.Z0.enable", "yes"},
       {"MD.Ch0.Z0.sensitivity", "99999999999"},
       {"System.Info.nbrofdi", "9"},
       {"System.Info.nbrofdo", "9"},
       {"System.Info.nbrofvideoin", "9"},
       {"BITXT.Ch0.St0.Rect0.enable", "yes"},
       {"BITXT.Ch0.St0.Rect0.position", "2147483647"},
       {"BITXT.Ch0.St0.Rect0.size", "1x1"},
       {"VideoCodec.Ch0.St0.standard", "x&action=update"}});
  EXPECT_THAT(Discover(),
              testing::Contains(Query("VideoCodec.Ch0.St0.x%26action%3Dupdate.maxfps,"
                                      "VideoCodec.Ch0.St0.x%26action%3Dupdate.resolution")));
  EXPECT_THAT(Description(), AllOf(HasSubstr("MotionWindows='64'"), HasSubstr("<Video Inputs='1'"),
                                   HasSubstr("<Trigger Inputs='4' Outputs='2'")));
}

TEST_F(Discovery, AnEmptyStreamAddressStartsTheQueryAgain) {
  camera_.Script("RTP0.url", {.reply = ChunkedReply("Server.RTSP.S0.Unicast.RTP0.url=\r\n")});
  Introduce();
  const Bodies bodies = Settle();
  ASSERT_GE(bodies.size(), 24u);
  EXPECT_EQ(Bodies(bodies.begin() + 12, bodies.begin() + 24), kInitialQuery);
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - Device returned an empty url"), 1u);
  EXPECT_EQ(host_.CountLogged("/stream"), 1u);
}

TEST_F(Discovery, AnEventPortOutOfRangeLeavesThePortAsItWas) {
  Discover();
  ASSERT_TRUE(camera_.event_port.Accept());
  for (const char* port : {"0", "-1", "65536", "70000"}) {
    Set({{"Event.Notify.tcp.listenport", port}});
    Discover();
    EXPECT_TRUE(camera_.event_port.Accept()) << port;
  }
}

TEST_F(Discovery, AStaleServerGroupDoesNotTakeTheStreamAddress) {
  camera_.Script("RTSP.S0.port", {.reply = ChunkedReply("# unknown\r\n")});
  Set({{"Server.RTSP.S0.Unicast.RTP0.includeaudio", "no"}});
  Introduce();
  RunUntil([&] { return camera_.bodies.size() == WholeDiscovery().size(); });
  EXPECT_THAT(camera_.bodies,
              testing::Contains(Update("Server.RTSP.S0.Unicast.RTP0&includeaudio=yes")));
  EXPECT_EQ(host_.CountLogged("An invalid request was sent"), 1u);
}

TEST_F(Discovery, AReplyThatStoresNothingKeepsAChangeForTheHost) {
  Discover();
  camera_.Script("list&group=VideoCodec", {.reply = ChunkedReply("VideoCodec.Ch0.other=1\r\n")});
  Configure(
      "<Device><Video><Input Number='0' Contrast='20'/></Video>"
      "<Codec><Encoder><Channel Number='0' Width='1' Height='1'><Motion/></Channel></Encoder>"
      "</Codec></Device>");
  camera_.Script("MD.*", {.reply = ChunkedReply("MD.enable=yes\r\n")});
  EXPECT_THAT(Settle(), SizeIs(6));
  EXPECT_EQ(reports_, 1);
}

// The saved file ---------------------------------------------------------------------------------

TEST_F(Discovery, SettingsThatLiveOnlyInTheFileSurviveRestartsWithTheCameraOff) {
  Set({{"UART.nbrofchannel", "2"}});
  Discover();
  Configure(
      "<Device><Audio><Input Number='0' Name='Hall'><Schedule Day='1'/></Input>"
      "<Input Number='1' Name='Horn'><Schedule Day='2'/></Input></Audio>"
      "<Codec><Encoder><AudioChannel Number='1' Enabled='1'/></Encoder></Codec>"
      "<PTZ Enabled='0'><Presets TourEnabled='0' TourDwell='7' TourIdle='8'>"
      "<Preset Number='5' Name='Gate'><Tour Position='64'/></Preset></Presets></PTZ></Device>");
  const std::string before = Description();
  EXPECT_EQ(SavedDescription(), before);

  camera_.SwitchOff();
  for (int restart = 0; restart < 2; ++restart) {
    const std::string saved = SavedDescription();
    device_ = std::make_unique<CDevice>(3);
    Configure(saved, /*is_new=*/true);
    Settle();
    EXPECT_THAT(Description(), AllOf(Not(HasSubstr("<PTZ")), Not(HasSubstr("<Audio"))));
  }
  camera_.SwitchOn();
  EXPECT_EQ(SettleAfter(kInterval), WholeDiscovery());
  EXPECT_EQ(Description(), before);

  // They go once a camera has said that it has no use for them.
  Set({{"System.Info.option.uart2", "off"},
       {"UART.nbrofchannel", "1"},
       {"AudioIn.nbrofchannel", "0"}});
  Discover();
  EXPECT_THAT(SavedDescription(), AllOf(Not(HasSubstr("<PTZ")), Not(HasSubstr("<Audio "))));
}

// Failures ---------------------------------------------------------------------------------------

TEST_F(Discovery, ACameraThatIsOffLosesNoRequest) {
  camera_.SwitchOff();
  Introduce();
  Settle();
  SettleAfter(kInterval);
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - Send() - Config socket received error 111."), 2u);
  camera_.SwitchOn();
  EXPECT_THAT(SettleAfter(kInterval - 1s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), WholeDiscovery());
}

TEST_F(Discovery, ARequestThatIsTakenInPiecesArrivesWhole) {
  Introduce();
  for (const size_t allowance : {7, 0, 1, 200}) {
    send_allowance = allowance;
    RunUntil([] { return send_allowance == 0u; });
    Pass();
  }
  send_allowance.reset();
  EXPECT_EQ(Settle(), WholeDiscovery());
  EXPECT_EQ(host_.CountLogged("error"), 0u);
}

TEST_F(Discovery, AConnectionThatBreaksBeforeTheRequestIsOutKeepsItAndRaisesNoSignal) {
  Introduce();
  FdSets ready;
  ready.error.Add(device_->PrepareFdSets(ready));
  ready.write.Clear();
  device_->ProcessFdSets(ready);
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - Socket Exception."), 1u);
  EXPECT_THAT(SettleAfter(kInterval - 1s), IsEmpty());

  clock_.Step(1s);
  ready.Clear();
  const int socket = device_->PrepareFdSets(ready);
  ASSERT_EQ(ready.Select(socket + 1, kPatience), 1);
  ::shutdown(socket, SHUT_WR);
  device_->ProcessFdSets(ready);
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - Send() - Config socket received error 32."), 1u);
  EXPECT_EQ(SettleAfter(kInterval), WholeDiscovery());
}

TEST_F(Discovery, ANameThatDoesNotResolveIsTriedEveryTenSeconds) {
  const auto attempts_after = [&](std::chrono::seconds time) {
    host_.Clear();
    SettleAfter(time);
    return host_.CountLogged("getaddrinfo() error");
  };
  Configure("<Device Enabled='1' ipAddress='..'/>");  // no name server is asked about this
  EXPECT_EQ(attempts_after(0s), 1u);
  EXPECT_EQ(attempts_after(9s), 0u);
  EXPECT_EQ(attempts_after(1s), 1u);
  identity_.SetSecondsPerConnect(3);
  EXPECT_EQ(attempts_after(3s), 1u);
  EXPECT_EQ(Discover(), WholeDiscovery());  // a new address does not wait
}

TEST_F(Discovery, ARefusedRequestIsRepeatedAfterTheInterval) {
  const std::pair<std::string, const char*> cases[] = {
      {ChunkedReply("no\r\n", "403 Forbidden"), "127.0.0.1 - Device response is not 200 OK. "},
      {"HTTP/1.1 401 Unauthorized\r\n\r\n", "127.0.0.1 - Device response is not 200 OK. "},
      {"HTTP/1.1 503 Service Not Available\r\n\r\n", "127.0.0.1 - 503. Service Not Available"},
  };
  for (const auto& [reply, line] : cases) {
    camera_.Script("System.Info", {.reply = reply});
    host_.Clear();
    Introduce();
    EXPECT_THAT(Settle(), SizeIs(1));
    EXPECT_THAT(host_.log, testing::Contains(LogLine{LogLevel::kNotice, line}));
    EXPECT_THAT(SettleAfter(kInterval - 1s), IsEmpty());
    EXPECT_EQ(SettleAfter(1s), WholeDiscovery());
    EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
  }
}

// The stream of a sound camera, device 8, runs in the same passes as the device under test, and
// its frames are counted.
class BesideASoundCamera : public Discovery {
 protected:
  BesideASoundCamera() {
    also_prepare_ = [this](FdSets& sets) {
      peer_.Serve();
      return neighbour_.PrepareFdSets(sets);
    };
    also_process_ = [this](const FdSets& ready) { neighbour_.ProcessFdSets(ready); };
    peer_.On("PLAY", [this](const PeerRequest& play) {
      return Answer(play, "200 OK", "Session: 4711;timeout=60\r\n") + Picture("\x65\x88\x80key");
    });
    neighbour_.SetActive(true);
    neighbour_.SetRtspPort(peer_.port());
    neighbour_.Start(kLoopback);
  }

  // The camera sends pictures until the host has one more frame.
  void ExpectNeighbourFrame() {
    const size_t goal = NeighbourFrames() + 1;
    RunUntil([&] {
      peer_.Send(Picture("\x41\x9A\x80next"));
      return NeighbourFrames() >= goal;
    });
  }

  size_t NeighbourFrames() const {
    return std::ranges::count_if(host_.video,
                                 [](const Frame& frame) { return frame.source.device() == 8; });
  }

 private:
  std::string Picture(const std::string& slice) {
    timestamp_ += 3600;
    return Interleaved(0, Rtp({.sequence = sequence_++, .timestamp = timestamp_}, slice));
  }

  ScriptedRtspPeer peer_{
      "v=0\r\ns=Yard\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n"};
  CInput neighbour_{8, 0, {}};
  uint16_t sequence_ = 0;
  uint32_t timestamp_ = 0;
};

// A reply that has not ended 30 s after its request is given up, however it trickles in, and the
// queue goes on. Here the first trickles a byte a second, and the second is silent.
TEST_F(BesideASoundCamera, AReplyThatHasNotEndedWithinTheTimeOutIsGivenUp) {
  ExpectNeighbourFrame();
  camera_.Script("UART", {Fate::kSendAndHold, "HTTP/1.1 200 OK\r\n"});
  camera_.Script("Brand", {Fate::kSendAndHold, "HTTP/1.1 200 OK\r\n"});
  Introduce();
  for (const std::string held : {"UART", "Brand"}) {
    RunUntil([&] { return !camera_.bodies.empty() && Contains(camera_.bodies.back(), held); });
    const size_t timeouts = host_.CountLogged("Timeout");
    for (int second = 1; second < 30; ++second) {
      if (held == "UART") {
        ASSERT_TRUE(SendAll(camera_.held(), "X"));
      }
      clock_.Step(1s);
      ExpectNeighbourFrame();
    }
    EXPECT_EQ(host_.CountLogged("Timeout"), timeouts) << held;
    clock_.Step(1s);
    ExpectNeighbourFrame();
    EXPECT_EQ(host_.CountLogged("127.0.0.1 - Socket Receive Timeout.\n"), timeouts + 1) << held;
  }
  EXPECT_THAT(Settle(), testing::Contains(HasSubstr("System.DateTime")));
  EXPECT_EQ(host_.CountLogged("Timeout"), 2u);
}

TEST_F(Discovery, AnUpdateThatIsTurnedDownReachesNoReader) {
  // In discovery and without a video input, each reply that the readers get asks for this update.
  Set({{"System.Info.nbrofvideoin", "0"}, {"System.Info.nbrofdi", "0"}});
  camera_.offers.clear();
  const Bodies usual = Discover();
  camera_.Script("enable=yes", {.reply = ChunkedReply("Error\r\n")});
  Introduce();
  EXPECT_EQ(Settle(), usual);
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - An invalid request was sent "), 1u);
}

// The login that a page quotes stays out of the log, and so does what a NUL would leave of it.
TEST_F(Discovery, AnUnreadableReplyIsLoggedWithoutTheLogin) {
  const struct {
    const char* password;
    std::string page;
    std::string quoted;  // of the page, as the log shows it
    std::string shown;
  } cases[] = {
      {"secret", "What is Basic cm9vdDpzZWNyZXQ=?\r\n", "cm9vdDpzZWNyZXQ=", "***"},
      {"secret", "Who is root:secret?\r\n", "root:secret", "***"},
      {"PWnul", "See rtsp://root:PWnul\0z@10.0.0.9/p\r\n"s, "root:PWnul\0z"s, "*** z"},
  };
  for (const auto& [password, page, quoted, shown] : cases) {
    SCOPED_TRACE(page);
    device_ = std::make_unique<CDevice>(3);
    host_.Clear();
    camera_.Script("enable=yes", {.reply = ChunkedReply(page)});
    Configure(Concat("<Device Enabled='1' ipAddress='127.0.0.1' username='root' password='",
                     password, "' Port='", camera_.port(), "'/>"),
              /*is_new=*/true);
    EXPECT_EQ(Settle(), WholeDiscovery());
    std::string said = ChunkedReply(page);
    said.replace(said.find(quoted), quoted.size(), shown);
    EXPECT_THAT(host_.log,
                testing::Contains(LogLine{
                    LogLevel::kNotice,
                    "127.0.0.1 - Error parsing out the device response. \n" + said + "\n"}));
    EXPECT_EQ(host_.CountLogged("Error parsing out the device response"), 1u);
    EXPECT_EQ(host_.CountLogged(password) + host_.CountLogged("cm9vdDpzZWNyZXQ"), 0u);
  }
}

// Whatever a camera writes in a reply, the log takes no login of a URL from it.
TEST_F(Discovery, AnUnreadableReplyIsLoggedWithoutTheLoginOfAUrlInIt) {
  const std::string reply = ChunkedReply(
      "See rtsp://root:topsecret@camera/live\r\n"
      R"({"url":"rtsp://10.0.0.1:554","owner":"ops@site.example"})"
      "\r\n");
  camera_.Script("action=update&group=Event.Notify.tcp&enable=yes", {.reply = reply});
  Introduce();
  EXPECT_EQ(Settle(), WholeDiscovery());
  std::string said = reply;
  said.erase(said.find("root:topsecret@"), std::string_view("root:topsecret@").size());
  EXPECT_THAT(host_.log,
              testing::Contains(
                  LogLine{LogLevel::kNotice,
                          "127.0.0.1 - Error parsing out the device response. \n" + said + "\n"}));
  EXPECT_EQ(host_.CountLogged("topsecret"), 0u);
}

TEST_F(Discovery, AQueryThatLostARequestIsRunAgainOneIntervalAfterItDrained) {
  const auto lose_by = [&](const Fate& fate, const char* line) {
    camera_.Script("System.Info", fate);
    Introduce();
    Settle();
    EXPECT_EQ(host_.CountLogged(line), 1u) << line;
    SettleAfter(kInterval);
  };
  const auto interrupt_by = [&](const std::string& element) {
    camera_.Script("System.Info", {Fate::kSendAndHold});
    Introduce();
    RunUntil([&] { return !camera_.bodies.empty(); });
    Configure(element);
    Configure("<Device Enabled='1'/>");
    Settle();
  };
  const std::function<void()> losses[] = {
      [&] { lose_by({Fate::kReset}, "Recv - config socket received error 104"); },
      [&] { lose_by({.reply = "HTTP/1.1 200 OK\r\n"}, "Returned an invalid response"); },
      [&] {
        lose_by({Fate::kSendAndHold, std::string(65536, 'x')}, "Returned an invalid");
      },
      [&] { interrupt_by(Concat("<Device Port='", camera_.port(), "'/>")); },
      [&] { interrupt_by("<Device Enabled='0'/>"); },
  };
  for (const auto& lose : losses) {
    device_ = std::make_unique<CDevice>(3);
    host_.Clear();
    lose();
    EXPECT_THAT(SettleAfter(kInterval - 1s), IsEmpty());
    EXPECT_THAT(Description(), HasSubstr("<Video Inputs='0'"));
    EXPECT_EQ(SettleAfter(1s), WholeDiscovery());
    EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
  }
}

TEST_F(Discovery, AScriptThatTheCameraLacksIsAnswerEnough) {
  const std::string replies[] = {
      "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot Found",
      ChunkedReply("", "404 Not Found"),
      "HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n",
  };
  for (const std::string& reply : replies) {
    camera_.Script("VCA.Ch0", {.reply = reply});
    host_.Clear();
    Introduce();
    EXPECT_EQ(Settle(), WholeDiscovery());
    EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
    EXPECT_THAT(host_.log, testing::Contains(LogLine{
                               LogLevel::kNotice,
                               "127.0.0.1 - The camera has no /nvc-cgi/admin/vca.cgi. Going on "
                               "without it."}));
  }
}

TEST_F(Discovery, AQueryIsRunAgainOnlyForAStreamThatCouldOpenAndLeavesTheAlarmsAlone) {
  camera_.Script("UART", {Fate::kReset});
  Introduce();
  Settle();
  SettleAfter(kInterval);
  UniqueFd events = camera_.event_port.Accept();
  ASSERT_TRUE(events);
  Bodies again;
  for (int minute = 0; minute < 5; ++minute) {
    SendAll(events.get(), "DOOFTEN 27 type=keepalive\r\n");
    Pass();
    for (const std::string& body : SettleAfter(60s)) again.push_back(body);
  }
  EXPECT_EQ(again, WholeDiscovery());
  EXPECT_FALSE(camera_.event_port.Accept());
  SendAll(events.get(), "DOOFTEN 35 dts=1001\ndi currmask=1\r\n");
  RunUntil([&] { return host_.CountEvents("Alarm") == 1; });

  const std::function<void()> closures[] = {
      [&] { identity_.SetSecondsPerConnect(0); },
      [&] {
        Configure(
            "<Device><Codec><Encoder><Channel Number='0' Enabled='0'/></Encoder></Codec></Device>");
      },
  };
  for (const auto& close : closures) {
    device_ = std::make_unique<CDevice>(3);
    identity_.SetSecondsPerConnect(300);
    camera_.Script("UART", {Fate::kReset});
    Introduce();
    Settle();
    SettleAfter(kInterval);
    close();
    EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
    EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
  }
}

TEST_F(Discovery, ADeviceThatStreamsIsLeftAloneThoughItLostARequest) {
  RtspPeer peer({.mounts = {{.tracks = {kH264Track, kPcmuTrack}}}});
  Set({{"Server.RTSP.S0.port", std::to_string(peer.port())}});
  camera_.Script("UART", {Fate::kReset});
  Introduce();
  Settle();
  SettleAfter(kInterval);
  // Frames alone may be those of the first connection, which ends once the format is known.
  RunUntil([&] {
    return !host_.video.empty() && !host_.audio.empty() && Contains(Description(), "Running='1'");
  });
  EXPECT_THAT(Description(), Not(HasSubstr("RTSP Audio")));

  Command(
      "<Device><Video><Input Number='0' Context='0' Action='1' Record='1' Time='0' "
      "Milliseconds='0'/></Video></Device>");
  RunUntil([&] { return host_.video.back().flags & 0x40; });

  peer.Kill();
  EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
  EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
}

}  // namespace
}  // namespace tolvik::test
