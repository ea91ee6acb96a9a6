// What the host's settings and commands make a device ask of its camera.

#include <algorithm>
#include <utility>

#include "camera/device_fixture.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

class Control : public DeviceFixture {
 protected:
  void SetUp() override {
    camera_.parameters["System.Info.option.ptzcam"] = "probe";
    camera_.parameters["MD.Ch0.nbrofzone"] = "3";
    Discover();
  }

  Bodies Apply(const std::string& children) {
    Configure("<Device>" + children + "</Device>");
    return Settle();
  }
  Bodies ApplyChannel(const std::string& attributes, const std::string& children = "") {
    return Apply(Concat("<Codec><Encoder><Channel Number='0' ", attributes, ">", children,
                        "</Channel></Encoder></Codec>"));
  }
  size_t TakeRestarts() {
    const size_t count = host_.CountLogged("Opening RTSP stream");
    host_.log.clear();
    return count;
  }

  void SendPtz(int opcode, const std::string& parm, const std::string& more = "") {
    Command(Concat("<Device><Video><Input Opcode='", opcode, "' Parm='", parm, "' ", more,
                   "/></Video></Device>"));
  }
  Bodies Ptz(int opcode, const std::string& parm = "0", const std::string& more = "") {
    SendPtz(opcode, parm, more);
    return Settle();
  }
  Bodies Pulse(const std::string& alarm) {
    Command("<Device><Trigger><Output Number='0' Milliseconds='0' " + alarm +
            "/></Trigger></Device>");
    return Settle();
  }

  static std::string Start(int key) { return Concat("Action='", key, "' Alarm='1' Time='0'"); }
  static std::string End(int key, int in_seconds) {
    return Concat("Action='", key, "' Alarm='0' Time='", UnixSeconds() + in_seconds, "'");
  }
  static Bodies Goto(int preset) { return {Concat("ptzid=2&gotodevicepreset=", preset)}; }

  // Each alarm that the host was sent since the last call, as its innermost element.
  Bodies TakeAlarms() {
    Bodies alarms;
    for (std::string document : std::exchange(host_.events, {})) {
      const size_t start = document.find("<Trigger>");
      if (start == std::string::npos) continue;
      std::replace(document.begin(), document.end(), '"', '\'');
      alarms.push_back(document.substr(start + 10, document.find(" Milli") - start - 10));
    }
    return alarms;
  }
  static std::string Alarm(const char* kind, int number, int state, int64_t time = UnixSeconds()) {
    return Concat(kind, " Number='", number, "' Alarm='", state, "' Time='", time, "'");
  }
};

// Settings ---------------------------------------------------------------------------------------

TEST_F(Control, OnlyAValueThatDiffersCountsAsAChangeOfAddressOrLogin) {
  for (const char* attribute :
       {"OEM='DAZE'", "Port='81'", "username='admin'", "password='new'", "ipAddress='127.0.0.2'"}) {
    EXPECT_TRUE(Configure(Concat("<Device ", attribute, "/>"))) << attribute;
    EXPECT_FALSE(Configure(Concat("<Device ", attribute, "/>"))) << attribute;
    EXPECT_THAT(Description(), HasSubstr(attribute));
  }
  EXPECT_FALSE(Configure("<Device Port='65536'/>"));
  EXPECT_FALSE(Configure("<Device Port='http'/>"));
  EXPECT_THAT(device_->queue().requests(), SizeIs(12));
}

// The host is shown the address as it gave it, and the log without the login typed into it,
// whatever else the field holds.
TEST_F(Control, ALoginTypedInFrontOfTheAddressIsLeftOutOfTheLog) {
  const struct {
    const char* address;
    const char* password;
    std::string shown;
  } cases[] = {
      {"root:topsecret4@127.0.0.2", "topsecret4", "127.0.0.2"},
      {"rtsp://root:PWa18/x@127.0.0.2", "PWa18", "127.0.0.2"},
      {"root:PWa34@rtsp://127.0.0.2", "PWa34", "rtsp://127.0.0.2"},
  };
  for (const auto& [address, password, shown] : cases) {
    SCOPED_TRACE(address);
    host_.log.clear();
    EXPECT_TRUE(Configure(Concat("<Device ipAddress='", address, "'/>")));
    Settle();
    for (int preset = 1; preset <= 33; ++preset) SendPtz(60, std::to_string(preset));
    EXPECT_THAT(host_.log,
                testing::Contains(testing::Field(
                    &LogLine::text, testing::StartsWith(shown + " getaddrinfo() error "))));
    EXPECT_EQ(host_.CountLogged(shown + " - 32 commands wait for the camera."), 1u);
    EXPECT_EQ(host_.CountLogged(password), 0u);
    EXPECT_THAT(Description(), HasSubstr(Concat("ipAddress='", address, "'")));
  }
}

TEST_F(Control, APasswordAloneIsJoinedWithTheStoredUserAndRestartsTheQuery) {
  Configure("<Device password='other'/>");
  EXPECT_THAT(Settle(), SizeIs(20));
  EXPECT_THAT(camera_.last_request, HasSubstr("Basic cm9vdDpvdGhlcg==\r\n"));
  EXPECT_EQ(TakeRestarts(), 1u);
}

TEST_F(Control, ADisabledDeviceForgetsItsRequestsAndAlarmPresetsAndHoldsNoSocket) {
  SendPtz(58, "1");
  SendPtz(60, "4", Start(1));
  EXPECT_TRUE(Configure("<Device Enabled='0'/>"));
  EXPECT_THAT(Settle(), IsEmpty());
  FdSets sets;
  EXPECT_EQ(device_->PrepareFdSets(sets), -1);

  Configure("<Device Enabled='1'/>");
  EXPECT_THAT(SettleAfter(kInterval), IsEmpty());
  EXPECT_EQ(TakeRestarts(), 1u);
}

TEST_F(Control, MaskAndColoursGoToTheCameraAndComeBackFromIt) {
  const std::string video =
      "<Video><Input Number='0' Sharpness='2000000000' Brightness='50' Hue='x'>"
      "<Mask Left='352' Top='144' Width='704' Height='288'/></Input></Video>";
  EXPECT_THAT(
      Apply(video),
      ElementsAre(Update("BITXT.Ch0.St0.Rect0&enable=yes&position=4999:2499&size=5000x4999"),
                  List("BITXT.Ch0.St0.*"), Update("VideoIn.Ch0.color&brightness=127&sharpness=255"),
                  List("VideoIn.Ch0.color.*")));
  EXPECT_GE(reports_, 1);
  EXPECT_THAT(Description(), AllOf(HasSubstr("Brightness='49'"), HasSubstr("Sharpness='100'"),
                                   HasSubstr("Left='351' Top='143' Width='352' Height='287'")));

  EXPECT_EQ(Apply("<Video><Input Number='0'><Mask Left='0' Top='0' Width='0' Height='0'/></Input>"
                  "</Video>")
                .at(0),
            Update("BITXT.Ch0.St0.Rect0&enable=no&position=0:0&size=0x0"));

  Configure("<Device>" + video + "</Device>", /*is_new=*/true);
  EXPECT_THAT(Settle(), IsEmpty());
  EXPECT_THAT(Description(), HasSubstr("Brightness='50'"));
}

TEST_F(Control, WhatOnlyTheHostUsesIsKeptAndShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"<Video><Input Number='0' Name='Yard'/></Video>", "Name='Yard'"},
      {"<Video><Input Number='0'><Motion PreMotion='1' PostMotion='2'/></Input></Video>",
       "<Motion PreMotion='1' PostMotion='2' />"},
      {"<Video><Input Number='0'><OSD A='1'/><DigPTZ B='2'/></Input></Video>",
       "<DigPTZ B='2' /><OSD A='1' />"},
      {"<Video><Input Number='0'><Schedule C='3'/></Input></Video>", "<Schedule C='3' /><Motion"},
      {"<Audio><Input Number='0' Name='Mic'/></Audio>", "<Input Number='0' Name='Mic'>"},
      {"<Codec><Encoder><Channel Number='0' Enabled='0'/></Encoder></Codec>",
       "<Channel Number='0' Enabled='0'"},
      {"<Trigger Inputs='0'><Input Number='1' Name='Door' NormallyClosed='0'/></Trigger>",
       "<Input Number='1' Name='Door' NormallyClosed='0' />"},
      {"<PTZ><Presets TourEnabled='0' TourDwell='3'><Preset Number='9' Name='B'>"
       "<Tour Position='0'/><Tour Position='65'/><Tour Position='2'/><Tour Position='1'/></Preset>"
       "<Preset Number='4' Name='A'><Tour Position='2'/></Preset><Preset Number='5'/>"
       "</Presets></PTZ>",
       "<PTZ Supported='1' Enabled='1'><Presets TourEnabled='0' TourDwell='3' TourIdle='10' "
       "TourMax='64' MaxPresets='64'><Preset Number='4' Name='A'><Tour Position='2' /></Preset>"
       "<Preset Number='9' Name='B'><Tour Position='1' /></Preset></Presets></PTZ>"},
      {"<PTZ><Presets TourDwell='99'/></PTZ>",
       "TourDwell='3' TourIdle='10' TourMax='64' MaxPresets='64' />"},
  };
  for (const auto& [children, shown] : cases) {
    EXPECT_TRUE(Configure(Concat("<Device>", children, "</Device>"))) << children;
    EXPECT_THAT(Description(), HasSubstr(shown));
  }
  EXPECT_THAT(Settle(), IsEmpty());
}

TEST_F(Control, ACodecChangeHoldsBackTheQualityAndRestartsTheStream) {
  EXPECT_THAT(ApplyChannel("Standard='5' Quality='4'"),
              ElementsAre(Update("VideoCodec.Ch0.St0.h264&bitratectrl=vbr&qvalue=170"),
                          List("VideoCodec.Ch0.St0.h264.qvalue")));
  EXPECT_THAT(Description(), HasSubstr("Quality='4'"));
  EXPECT_EQ(TakeRestarts(), 0u);

  EXPECT_THAT(
      ApplyChannel("Standard='0' Quality='3'"),
      ElementsAre(Update("VideoCodec.Ch0.St0&standard=mjpeg"),
                  List("VideoCodec.Ch0.St0.standard,VideoCodec.Ch0.St0.mjpeg.quality"),
                  Query("VideoCodec.Ch0.St0.mjpeg.maxfps,VideoCodec.Ch0.St0.mjpeg.resolution"),
                  List("VideoCodec.Ch0.St0.mjpeg.resolution,VideoCodec.Ch0.St0.mjpeg.maxfps,"
                       "VideoCodec.Ch0.St0.mjpeg.quality")));
  EXPECT_THAT(Description(),
              HasSubstr("Standard='0' Width='176' Height='144' Framerate='10' Quality='7'"));
  EXPECT_EQ(TakeRestarts(), 1u);

  EXPECT_THAT(ApplyChannel("Quality='12'"),
              ElementsAre(Update("VideoCodec.Ch0.St0.mjpeg&quality=90"),
                          List("VideoCodec.Ch0.St0.mjpeg.quality")));
}

TEST_F(Control, SizeFrameRateAndAudioEachRestartTheStream) {
  const Bodies resize = ApplyChannel("Width='704' Height='576'");
  ASSERT_THAT(resize, SizeIs(4));
  EXPECT_EQ(resize[0], Update("VideoCodec.Ch0.St0.h264&resolution=4cif"));
  EXPECT_EQ(resize[1], List("VideoCodec.Ch0.St0.standard"));
  EXPECT_EQ(TakeRestarts(), 1u);

  EXPECT_THAT(ApplyChannel("Framerate='12'"),
              ElementsAre(Update("VideoCodec.Ch0.St0.h264&maxfps=12"),
                          List("VideoCodec.Ch0.St0.h264.maxfps")));
  EXPECT_EQ(TakeRestarts(), 1u);

  EXPECT_THAT(Apply("<Codec><Encoder><AudioChannel Number='0' Enabled='0'/></Encoder></Codec>"),
              ElementsAre(Update("AudioIn.Ch0&enable=no"), List("AudioIn.*")));
  EXPECT_EQ(TakeRestarts(), 1u);
  EXPECT_THAT(Description(), AllOf(HasSubstr("Width='704' Height='576' Framerate='12'"),
                                   HasSubstr("<AudioChannel Number='0' Enabled='0'")));

  EXPECT_THAT(ApplyChannel("Width='640' Height='481'"),
              ElementsAre(List("VideoCodec.Ch0.St0.h264.resolution")));
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - Width/Height (640 x 481) combination not found"), 1u);
  EXPECT_EQ(TakeRestarts(), 0u);
}

constexpr const char* kZone =
    "<Motion Left='100' Top='200' Right='20000' Bottom='600' Sensitivity='60' Percentage='20'/>";

TEST_F(Control, MotionZonesReplaceAllOfTheCamerasZones) {
  const std::string wild =
      "<Motion Left='1' Top='2' Right='3' Bottom='4' Sensitivity='-2147483648' Percentage='-9'/>";
  EXPECT_THAT(ApplyChannel("", kZone + wild + "<Motion Left='1'/>" + kZone),
              ElementsAre(Update("MD.CH0.Z0&enable=yes&position=100:200,9999:200,9999:600,100:600"
                                 "&sensitivity=102&objectsize=51"),
                          Update("MD.CH0.Z1&enable=yes&position=1:2,3:2,3:4,1:4"
                                 "&sensitivity=255&objectsize=1"),
                          Update("MD.CH0.Z2&enable=no"), List("MD.*")));
  EXPECT_THAT(Description(), HasSubstr("<Motion Left='100' Right='9999' Top='200' Bottom='600' "
                                       "Exclude='0' Sensitivity='60' Percentage='20' />"));
  EXPECT_THAT(ApplyChannel("", Concat(kZone, kZone, kZone, kZone)), SizeIs(3 + 1));
}

TEST_F(Control, DuringDiscoveryOnlyTheZonesAreSent) {
  Configure(
      Concat("<Device username='root'><Codec><Encoder><AudioChannel Number='0' Enabled='0'/>"
             "<Channel Number='0' Standard='4' Quality='1' Width='352' Height='288' "
             "Framerate='5'>",
             kZone, "</Channel></Encoder></Codec></Device>"));
  device_->SyncTime();
  EXPECT_THAT(Description(), AllOf(HasSubstr("MaxStandard='4'"), HasSubstr(" Standard='4'")));
  ASSERT_THAT(device_->queue().requests(), SizeIs(13));
  EXPECT_EQ(device_->queue().requests().back().group, "MD.CH0.Z0");
}

TEST_F(Control, TheTimeServerIsComparedWholeAndCannotAddParameters) {
  const auto sync = [&](const char* server) {
    identity_.SetNtpAddress(server);
    device_->SyncTime();
    return Settle();
  };
  const auto points_at = [](const std::string& server) {
    return ElementsAre(Update("System.DateTime.NTP&s0=" + server),
                       Update("System.DateTime&syncnow=ntp"));
  };
  EXPECT_THAT(sync("10.0.0.12"), points_at("10.0.0.12"));
  EXPECT_THAT(sync("10.0.0.1"), points_at("10.0.0.1"));
  EXPECT_THAT(sync("10.1"), IsEmpty());  // the same address, once it is resolved
  EXPECT_THAT(sync("..&s1=x"), points_at("..%26s1%3Dx"));
  EXPECT_EQ(host_.CountLogged("getaddrinfo"), 0u);  // the camera may know the name
  EXPECT_THAT(sync(""), points_at("127.0.0.1"));
}

// PTZ --------------------------------------------------------------------------------------------

TEST_F(Control, EachOpcodeMakesItsRequest) {
  const struct {
    int opcode;
    const char* parm;
    const char* command;
  } cases[] = {
      {34, "2.7", "cpantiltmove=4,0"},
      {34, "2", nullptr},
      {52, "9", "cpantiltmove=4,-15"},
      {33, "1e30", "cpantiltmove=-100,-15"},
      {53, "-1e30", "cpantiltmove=-100,-100"},
      {32, "5", "cpantiltmove=0,-100"},
      {54, "5", "cpantiltmove=0,0"},
      {34, "-1.5", nullptr},
      {34, "0x10", nullptr},
      {34, "2", "cpantiltmove=4,0"},
      {32, "1e-310", "cpantiltmove=0,0"},
      {17, "2", "czoommove=75"},
      {18, "-2147483648", "czoommove=100"},
      {18, "4", "czoommove=-100"},
      {31, "0", "czoommove=0"},
      {58, "7", "storedevicepreset=7"},
      {59, "7", "removedevicepreset=7"},
      {60, "1e30", "gotodevicepreset=2147483647"},
      {60, "1e400", "gotodevicepreset=2147483647"},
      {60, "-1e-400", "gotodevicepreset=0"},
      {60, " 3.9 ", "gotodevicepreset=3"},
      {60, "3 presets", nullptr},
      {60, "nan", nullptr},
      {60, "inf", nullptr},
      {60, "", nullptr},
      {99, "1", nullptr},
  };
  for (const auto& [opcode, parm, command] : cases) {
    EXPECT_EQ(Ptz(opcode, parm), command ? Bodies{Concat("ptzid=2&", command)} : Bodies{})
        << opcode << " " << parm;
  }

  for (const char* speed : {"0", "1", "2"}) SendPtz(34, speed);
  EXPECT_THAT(Ptz(17), ElementsAre("ptzid=2&cpantiltmove=4,0", "ptzid=2&czoommove=25"));

  Apply("<PTZ Enabled='0'/>");
  EXPECT_THAT(Ptz(32), IsEmpty());
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - ptz not supported and/or enabled"), 1u);
}

constexpr const char* kTour =
    "<PTZ><Presets TourEnabled='1' TourDwell='5' TourIdle='20'>"
    "<Preset Number='11' Name='A'><Tour Position='1'/></Preset>"
    "<Preset Number='33' Name='B'><Tour Position='3'/></Preset></Presets></PTZ>";

TEST_F(Control, TheTourBeginsBehindItsFirstPositionAndYieldsToTheOperator) {
  EXPECT_EQ(Apply(kTour), Goto(33));
  EXPECT_THAT(SettleAfter(4s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), Goto(11));

  Ptz(34);
  Ptz(17);
  Ptz(31);  // the zoom stops, but the camera still pans
  EXPECT_THAT(SettleAfter(60s), IsEmpty());
  Ptz(32);
  EXPECT_THAT(SettleAfter(19s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), Goto(33));

  Apply("<PTZ Enabled='0'/>");
  EXPECT_EQ(SettleAfter(5s), Goto(11));
}

TEST_F(Control, TheAlarmWithTheSmallestKeyHoldsTheCameraAndTheTourWaits) {
  Apply(kTour);
  SendPtz(60, "4", Start(2));
  EXPECT_EQ(Ptz(60, "7", Start(1)), Goto(7));
  EXPECT_THAT(SettleAfter(19s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), Goto(7));

  EXPECT_THAT(Ptz(60, "7", End(1, 3)), IsEmpty());
  EXPECT_THAT(SettleAfter(2s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), Goto(4));

  Ptz(53);  // the operator comes first
  EXPECT_THAT(SettleAfter(60s), IsEmpty());
  Ptz(54);
  EXPECT_EQ(SettleAfter(20s), Goto(4));

  EXPECT_THAT(Ptz(60, "4", End(2, 0)), IsEmpty());
  EXPECT_EQ(SettleAfter(20s), Goto(11));
}

// Digital inputs and outputs ---------------------------------------------------------------------

TEST_F(Control, ACameraThatIsOffIsLeftOnlyTheNewestCommands) {
  camera_.SwitchOff();
  for (int preset = 1; preset <= 40; ++preset) SendPtz(60, std::to_string(preset));
  Pulse(Start(1));
  EXPECT_EQ(host_.CountLogged("127.0.0.1 - 32 commands wait for the camera. Dropped the oldest: "),
            9u);
  EXPECT_EQ(host_.CountLogged("Dropped the oldest: ptzid=2&gotodevicepreset=9"), 1u);

  camera_.SwitchOn();
  Bodies newest;
  for (int preset = 10; preset <= 40; ++preset) newest.push_back(Goto(preset).at(0));
  newest.push_back(Update("DIDO.DO.Ch0&trig=on"));
  EXPECT_EQ(SettleAfter(kInterval), newest);
}

TEST_F(Control, AnOutputRestsOnlyWhenEveryPulseHasEnded) {
  const Bodies on = {Update("DIDO.DO.Ch0&trig=on")};
  const Bodies off = {Update("DIDO.DO.Ch0&trig=off")};
  EXPECT_EQ(Pulse(Start(1)), on);
  EXPECT_EQ(Pulse(Start(2)), on);
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Output", 0, 1), Alarm("Output", 0, 1)));
  EXPECT_THAT(Pulse(End(1, 5)), IsEmpty());
  EXPECT_THAT(SettleAfter(60s), IsEmpty());
  EXPECT_THAT(Pulse(End(2, 5)), IsEmpty());
  EXPECT_THAT(SettleAfter(4s), IsEmpty());
  EXPECT_EQ(SettleAfter(1s), off);
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Output", 0, 0)));

  // With the other resting state the relay first goes there, and then pulses the other way.
  EXPECT_EQ(Apply("<Trigger><Output Number='0' Name='Lock' NormallyLow='0'/></Trigger>"), on);
  TakeAlarms();
  EXPECT_EQ(Pulse(Start(1)), off);
  EXPECT_EQ(Pulse(End(1, 0)), on);
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Output", 0, 1), Alarm("Output", 0, 0)));
}

TEST_F(Control, AnInputAlarmThatBeginsAndEndsInOneReadIsReported) {
  UniqueFd events;
  RunUntil([&] { return bool(events = camera_.event_port.Accept()); });
  const auto record = [](int mask, int time) {
    return Concat("DOOFTEN 35 dts=", time, "\ndi currmask=", mask, "\r\n");
  };
  SendAll(events.get(), record(1, 1001) + record(3, 1002));
  RunUntil([&] { return host_.CountEvents("Alarm") == 2; });
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Input", 1, 1, 1001), Alarm("Input", 1, 0, 1002)));

  // A record without a time, such as a keep-alive, does not take that of the one before it.
  SendAll(events.get(), record(3, 2000) + "DOOFTEN 26 di currmask=1\r\n");
  RunUntil([&] { return host_.CountEvents("Alarm") == 1; });
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Input", 1, 1)));

  Apply("<Trigger><Input Number='0' Name='Door' NormallyClosed='0'/></Trigger>");
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Input", 0, 1)));
}

TEST_F(Control, AlarmsAreWatchedAgainAsSoonAsTheDeviceIsEnabled) {
  UniqueFd events;
  RunUntil([&] { return bool(events = camera_.event_port.Accept()); });
  Configure("<Device Enabled='0'/>");
  Settle();
  Configure("<Device Enabled='1'/>");
  Settle();
  events = camera_.event_port.Accept();
  ASSERT_TRUE(events);
  SendAll(events.get(), "DOOFTEN 35 dts=1001\ndi currmask=1\r\n");
  RunUntil([&] { return host_.CountEvents("Alarm") == 1; });
  EXPECT_THAT(TakeAlarms(), ElementsAre(Alarm("Input", 1, 1, 1001)));
}

TEST_F(Control, TalkbackAudioReachesThePortThatTheCameraReports) {
  Listener speaker;
  camera_.parameters["AudioOut.Ch0.tcp.port"] = std::to_string(speaker.port());
  Discover();
  Apply("<Codec><Encoder><AudioChannel Number='1' Enabled='1'/></Encoder></Codec>");
  device_->WriteTalkbackAudio(AsBytes("ignored"), 16);
  device_->WriteTalkbackAudio(AsBytes("samples"), 17);

  UniqueFd connection;
  RunUntil([&] { return bool(connection = speaker.Accept()); });
  std::string received;
  RunUntil([&] { return (received += ReceiveAvailable(connection.get())).size() >= 64 + 7; });
  EXPECT_EQ(received.substr(64), "samples");
}

TEST_F(Control, WhatIsIncompleteOrNamesNothingChangesNothing) {
  const std::string before = Description();
  Command(
      "<Device><Video><Input/><Input Opcode='34'/><Input Parm='1'/><Input Opcode='x' Parm='1'/>"
      "<Input Number='1' Action='1' Record='1'/></Video>"
      "<Trigger><Output Number='0' Action='1' Alarm='1' Time='0'/>"
      "<Output Number='0' Action='1' Alarm='1' Milliseconds='0'/>"
      "<Output Number='1' Action='1' Alarm='1' Time='0' Milliseconds='0'/>"
      "<Output Number='-1' Action='1' Alarm='1' Time='0' Milliseconds='0'/></Trigger></Device>");
  EXPECT_FALSE(Configure(
      "<Device Enabled='yes'><Video><Input Name='a'/><Input Number='-1' Name='a'/>"
      "<Input Number='0'><Mask Left='1'/><Motion/></Input></Video>"
      "<Audio><Input Number='2' Name='a'/></Audio><PTZ/>"
      "<Codec><Encoder><AudioChannel Number='0'/><Channel Number='1' Framerate='5'/>"
      "<Channel Number='0' Standard='x' Width='352'/></Encoder></Codec>"
      "<Trigger><Input Number='2' Name='a' NormallyClosed='0'/><Input Number='0' Name='a'/>"
      "<Output Number='0' NormallyLow='0'/></Trigger></Device>"));
  EXPECT_THAT(Settle(), IsEmpty());
  EXPECT_THAT(TakeAlarms(), IsEmpty());
  EXPECT_EQ(Description(), before);
}

}  // namespace
}  // namespace tolvik::test
