// A camera of each family from its discovery to its alarms, through the built library alone.

#include <gmock/gmock.h>

#include <algorithm>
#include <deque>
#include <regex>
#include <set>

#include "support/loopback.h"
#include "system/camera_rig.h"
#include "util/clock.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;

using Texts = std::vector<std::string>;

const Texts kInitialQuery = {
    "action=list&group=System.Info.*,System.Status.VideoIn.Ch0.standard,Network.*,"
    "VideoIn.Ch0.color.*,Version.*,AudioIn.*,AudioOut.*,brand.brand",
    "action=list&group=VCA.Ch0.enable,VCA.Ch0.nbrofrule",
    "action=list&group=BITXT.Ch0.St0.*",
    "action=query&group=VideoCodec.Ch0.St0.standard",
    "action=list&group=Event.Notify.tcp.listenport",
    "action=list&group=Server.RTSP.S0.port",
    "action=list&group=UART.*",
    "query=ptzinfo",
    "action=list&group=Brand.prodshortname",
    "action=list&group=System.DateTime.syncsource,System.DateTime.NTP.nbrofserver,"
    "System.DateTime.NTP.s0,System.DateTime.TZ.name",
    "action=list&group=MD.*",
    "action=list&group=Server.RTSP.S0.Unicast.RTP0.includeaudio,"
    "Server.RTSP.S0.Unicast.RTP0.includemeta,Server.RTSP.S0.Unicast.RTP0.url"};

// What the answers of a dome that is fresh from the factory lead to.
const Texts kFollowUps = {
    "action=update&group=Event.Notify.tcp&enable=yes",
    "action=list&group=DIDO.DI.Ch0.trig",
    "action=list&group=DIDO.DI.Ch1.trig",
    "action=list&group=DIDO.DO.Ch0.trig",
    "action=list&group=DIDO.DO.Ch1.trig",
    "action=update&group=Network&dns0=8.8.8.8",
    "action=update&group=AudioIn.Ch0.adc&frequency=8000",
    "action=list&group=AudioIn.*",
    "action=list&group=AudioOut.*",
    "action=list&group=VCA.Ch0.Rl*,VCA.Ch0.nbrofrule,VCA.Ch0.Tp.enable",
    "action=update&group=BITXT.Ch0.St0&enable=yes",
    "action=update&group=BITXT.Ch0.St0.Date0&enable=no",
    "action=update&group=BITXT.Ch0.St0.Time0&enable=no",
    "action=list&group=VideoCodec.Ch0.St0.standard",
    "ptzid=1&aux=osd_display_all,0",
    "action=update&group=System.DateTime&syncsource=ntp",
    "action=update&group=System.DateTime.TZ&name=UTC",
    "action=update&group=System.DateTime.NTP&s0=127.0.0.1",
    "action=update&group=System.DateTime&syncnow=ntp",
    "action=update&group=MD&enable=yes",
    "action=update&group=Server.RTSP.S0.Unicast.RTP0&includeaudio=yes&includemeta=yes",
    "action=query&group=VideoCodec.Ch0.St0.h264.maxfps,VideoCodec.Ch0.St0.h264.resolution",
    "action=list&group=VideoCodec.Ch0.St0.h264.resolution,VideoCodec.Ch0.St0.h264.maxfps,"
    "VideoCodec.Ch0.St0.h264.qvalue"};

std::string OnTheWire(const std::string& body) {
  const std::string target = !body.starts_with("action=")   ? "ptz/ptz2.fcgi/"
                             : Contains(body, "group=VCA.") ? "admin/vca.cgi"
                                                            : "admin/param.fcgi";
  return "POST /nvc-cgi/" + target +
         " HTTP/1.1\r\nAccept: text/*\r\nUser-Agent: CLIENT_NVC\r\nHost: 127.0.0.1\r\n"
         "Authorization: Basic cm9vdDpzZXNhbWU=\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nCache-Control: no-cache\r\n\r\n" + body;
}

constexpr const char* kDomeElement = R"(
<Device Number="1" Enabled="1" ipAddress="127.0.0.1" username="root" password="sesame" OEM="DAZE"
        Name="DIZ5500" Serial="02:00:00:00:55:00" Firmware="1.8.4" Port="PORT">
  <Video Inputs="1">
    <Input Number="0" Name="Input 1" Brightness="50" Contrast="50" Saturation="50" Sharpness="50"
           Hue="50">
      <Schedule><Entry FirstHour="0" LastHour="167" Record="1" /></Schedule>
      <Motion PreMotion="1000" PostMotion="1000" />
      <Mask Left="0" Top="0" Width="0" Height="0" />
      <DigPTZ><Presets MaxPresets="16" /></DigPTZ>
    </Input>
  </Video>
  <Audio Inputs="2">
    <Input Number="0" Name="PCM-MuLaw">
      <Schedule><Entry FirstHour="0" LastHour="167" Record="0" /></Schedule>
    </Input>
    <Input Number="1" Name="Audio Output" Output="1" />
  </Audio>
  <Codec MinStandard="0" MaxStandard="5">
    <Framerate Min="1" Max="30" />
    <Resolution Name="176x120" Width="176" Height="120" />
    <Resolution Name="320x240" Width="320" Height="240" />
    <Resolution Name="352x240" Width="352" Height="240" />
    <Resolution Name="640x480" Width="640" Height="480" />
    <Resolution Name="704x480" Width="704" Height="480" />
    <Resolution Name="720x480" Width="720" Height="480" />
    <Encoder Number="0" Running="1">
      <Channel Number="0" Enabled="1" Standard="5" Width="176" Height="120" Framerate="10"
               Quality="5" ID="3539200" MotionWindows="4" MotionIncludeOnly="1">
        <Motion Left="1000" Right="9000" Top="2000" Bottom="8000" Exclude="0" Sensitivity="60"
                Percentage="20" />
      </Channel>
      <AudioChannel Number="0" Enabled="1" Standard="0" SampleRate="8000" BufSizeSamples="768"
                    ID="3539216" />
      <AudioChannel Number="1" Enabled="0" Standard="0" SampleRate="8000" BufSizeSamples="1000"
                    ID="3539217" />
    </Encoder>
  </Codec>
  <PTZ Supported="1" Enabled="1">
    <Presets TourEnabled="0" TourDwell="10" TourIdle="10" TourMax="64" MaxPresets="64" />
  </PTZ>
  <Trigger Inputs="2" Outputs="2">
    <Input Number="0" Name="Input 1" NormallyClosed="1" />
    <Input Number="1" Name="Input 2" NormallyClosed="1" />
    <Output Number="0" Name="Output 1" NormallyLow="1" Relay="0" />
    <Output Number="1" Name="Output 2" NormallyLow="1" Relay="0" />
  </Trigger>
</Device>)";

constexpr const char* kFixedElement = R"(
<Device Number="1" Enabled="1" ipAddress="127.0.0.1" username="root" password="sesame" OEM=""
        Name="VOZ2100" Serial="02:00:00:00:21:00" Firmware="2.3.1" Port="PORT">
  <Video Inputs="1">
    <Input Number="0" Name="Input 1" Brightness="50" Contrast="50" Saturation="50" Sharpness="50">
      <Schedule><Entry FirstHour="0" LastHour="167" Record="1" /></Schedule>
      <Motion PreMotion="1000" PostMotion="1000" />
      <DigPTZ><Presets MaxPresets="16" /></DigPTZ>
    </Input>
  </Video>
  <Audio Inputs="2">
    <Input Number="0" Name="PCM-MuLaw">
      <Schedule><Entry FirstHour="0" LastHour="167" Record="0" /></Schedule>
    </Input>
    <Input Number="1" Name="Audio Output" Output="1" />
  </Audio>
  <Codec MinStandard="0" MaxStandard="5">
    <Framerate Min="1" Max="30" />
    <Resolution Name="320x180" Width="320" Height="180" />
    <Resolution Name="480x270" Width="480" Height="270" />
    <Resolution Name="640x360" Width="640" Height="360" />
    <Resolution Name="800x450" Width="800" Height="450" />
    <Resolution Name="1280x720" Width="1280" Height="720" />
    <Resolution Name="1920x1080" Width="1920" Height="1080" />
    <Encoder Number="0" Running="1">
      <Channel Number="0" Enabled="1" Standard="5" Width="320" Height="180" Framerate="10"
               Quality="5" ID="3539200" MotionWindows="4" MotionIncludeOnly="1">
        <Motion Left="1000" Right="9000" Top="2000" Bottom="8000" Exclude="0" Sensitivity="60"
                Percentage="20" />
      </Channel>
      <AudioChannel Number="0" Enabled="1" Standard="0" SampleRate="8000" BufSizeSamples="1000"
                    ID="3539216" />
      <AudioChannel Number="1" Enabled="0" Standard="0" SampleRate="8000" BufSizeSamples="1000"
                    ID="3539217" />
    </Encoder>
  </Codec>
  <Trigger Inputs="1" Outputs="1">
    <Input Number="0" Name="Input 1" NormallyClosed="1" />
    <Output Number="0" Name="Output 1" NormallyLow="1" Relay="0" />
  </Trigger>
</Device>)";

constexpr const char* kAnalyticsElement = R"(
<Analytics ID="3538944">
  <Device Number="1">
    <Input Number="0" DevicesID="3538944" DeviceNumber="1" InputNumber="0">
      <Rule ID="0" Name="Gate" />
      <Rule ID="1" Name="Loitering" />
      <Rule ID="2" Name="tamper" />
    </Input>
  </Device>
</Analytics>)";

std::string Replace(const std::string& text, const char* pattern, const std::string& with) {
  return std::regex_replace(text, std::regex(pattern), with);
}

// As the plug-in prints it: on one line.
std::string Compact(const std::string& xml) {
  return Replace(Replace(xml, R"(\n *<)", "<"), R"(\n *)", " ");
}

// The alarms since the last Clear, each as its element without the time.
Texts Alarms(const Records& records) {
  const std::regex alarm(R"re(<((?:Input|Rule) [^>]*(?:Alarm|Motion)="\d") Time=)re");
  Texts alarms;
  for (const std::string& event : records.events) {
    if (std::smatch found; std::regex_search(event, found, alarm)) alarms.push_back(found[1]);
  }
  return alarms;
}

// In Hz, from how often the wave rises through zero.
double Pitch(const std::vector<int16_t>& samples) {
  int periods = 0;
  for (size_t i = 1; i < samples.size(); ++i) periods += samples[i - 1] < 0 && samples[i] >= 0;
  return periods * 8000.0 / samples.size();
}

struct Model {
  const char* name;
  sim::Family family;
  const char* element;
  const char* follow_ups_left_out;
  int width;
  int height;
};

class EachFamily : public testing::TestWithParam<Model> {
 protected:
  // The plug-in does not tell of a stream that merely connects, so this asks for the document.
  void ExpectDescribed() {
    const std::string element =
        Replace(Compact(GetParam().element), "PORT", std::to_string(camera.http_port()));
    rig.plugin().Clear();
    rig.Configure("", R"(Enabled="1")");
    ASSERT_TRUE(rig.WaitForDevices("<Device "));
    EXPECT_THAT(rig.Devices(), HasSubstr(element + "</Devices>" + Compact(kAnalyticsElement)));
  }

  // Everything since the plug-in was loaded.
  void ExpectPictureAndSound() {
    ASSERT_TRUE(rig.WaitForVideo(8));
    const Records records = rig.plugin().Snapshot();
    const auto from = [](uint32_t source, uint64_t code) {
      return Each(AllOf(Field(&Frame::source, testing::Property(&AddressWord::value, source)),
                        Field(&Frame::code, code)));
    };
    EXPECT_THAT(records.video, from(0x360100, 0x1000040));
    EXPECT_THAT(records.audio, from(0x360110, 0x1000080));
    EXPECT_NEAR(records.video.back().unix_milliseconds, UnixMilliseconds(), 30'000);

    const DecodedVideo video = DecodeVideo(VideoCodec::kH264, Join(records.video));
    EXPECT_EQ(video.errors, "");
    EXPECT_EQ(video.checksums.size(), records.video.size());
    EXPECT_EQ(video.width, GetParam().width);
    EXPECT_EQ(video.height, GetParam().height);

    // The camera's tone is at 440 Hz and four fifths of full scale, whichever law carried it.
    const DecodedAudio audio = DecodeAudio("mulaw", Join(records.audio));
    ASSERT_THAT(audio.samples, testing::Not(IsEmpty()));
    EXPECT_NEAR(Pitch(audio.samples), 440, 10);
    EXPECT_NEAR(*std::ranges::max_element(audio.samples), 0.8 * 32768, 1000);
  }

  CameraRig rig{{.family = GetParam().family}};
  sim::Camera& camera = rig.camera();
};

INSTANTIATE_TEST_SUITE_P(
    Camera, EachFamily,
    testing::Values(Model{"ZidIzo", sim::Family::kZidIzo, kDomeElement, "^$", 176, 120},
                    Model{"VozOza", sim::Family::kVozOza, kFixedElement, "Ch1|ptzid", 320, 180}),
    [](const auto& model) { return model.param.name; });

TEST_P(EachFamily, IsDiscoveredDescribedAndStreamsAgainAfterARestart) {
  rig.AddCamera();
  ASSERT_NO_FATAL_FAILURE(ExpectPictureAndSound());

  Texts expected;
  const std::regex left_out(GetParam().follow_ups_left_out);
  for (const std::string& body : kInitialQuery) expected.push_back(OnTheWire(body));
  for (const std::string& body : kFollowUps) {
    if (!std::regex_search(body, left_out)) expected.push_back(OnTheWire(body));
  }
  Texts sent;
  for (const sim::CgiRequest& request : camera.TakeRequests()) sent.push_back(request.bytes);
  EXPECT_THAT(sent, ElementsAreArray(expected));
  EXPECT_THAT(Alarms(rig.plugin().Snapshot()), IsEmpty());
  ExpectDescribed();

  rig.RestartPlugin();
  ASSERT_NO_FATAL_FAILURE(ExpectPictureAndSound());
  ExpectDescribed();
  // Nothing that was forced on the camera the first time is forced again.
  Texts updates = camera.RequestBodies();
  std::erase_if(updates, [](const std::string& body) { return !Contains(body, "=update"); });
  EXPECT_THAT(updates, ElementsAre("action=update&group=Event.Notify.tcp&enable=yes"));
}

TEST_P(EachFamily, RaisesItsAlarms) {
  ASSERT_TRUE(rig.BringUp());
  ASSERT_TRUE(WaitUntil([&] { return camera.EventClients() == 1; }));
  const auto expect_alarms = [&](const Texts& alarms) {
    rig.plugin().WaitFor([&](const Records& all) { return Alarms(all).size() >= alarms.size(); });
    EXPECT_EQ(Alarms(rig.plugin().Snapshot()), alarms);
    if (!HasFailure()) rig.plugin().Clear();
  };

  // Too short for two passes of the loop.
  camera.SetInput(0, false, 1'700'000'001);
  camera.SetInput(0, true, 1'700'000'002);
  EXPECT_TRUE(rig.WaitForEvent(
      R"(<Ostra><Devices ID="3538944"><Device Number="1"><Trigger>)"
      R"(<Input Number="0" Alarm="1" Time="1700000001" Milliseconds="0" /></Trigger>)"));
  EXPECT_TRUE(rig.WaitForEvent(R"(Alarm="0" Time="1700000002")"));
  expect_alarms({R"(Input Number="0" Alarm="1")", R"(Input Number="0" Alarm="0")"});

  const auto frames_are_marked = [&](uint8_t flags) {
    return rig.WaitForVideo(1) && rig.plugin().Snapshot().video.back().flags == flags;
  };
  camera.SetMotion(true);
  expect_alarms({R"(Input Number="0" Motion="1")"});
  EXPECT_TRUE(frames_are_marked(0x80));
  camera.SetMotion(false);
  expect_alarms({R"(Input Number="0" Motion="0")"});
  EXPECT_TRUE(frames_are_marked(0));

  // The event lasts while the camera repeats it. Its end is announced for every rule.
  camera.SetRule("Loitering", true);
  ASSERT_TRUE(rig.WaitForVideo(15));
  expect_alarms({R"(Rule ID="1" Alarm="1")"});
  camera.SetRule("Loitering", false);
  expect_alarms(
      {R"(Rule ID="0" Alarm="0")", R"(Rule ID="1" Alarm="0")", R"(Rule ID="2" Alarm="0")"});

  camera.Tamper();
  expect_alarms({R"(Rule ID="2" Alarm="1")", R"(Rule ID="2" Alarm="0")"});
}

TEST(Camera, ThatIsOffAtStartUpStreamsOnceItComesOn) {
  CameraRig rig({.powered = false});
  rig.AddCamera();
  ASSERT_TRUE(rig.WaitForLog("127.0.0.1 - Send() - Config socket received error 111.", 2));

  rig.camera().SetPower(true);
  ASSERT_TRUE(rig.WaitForVideo());
  EXPECT_THAT(rig.camera().RequestBodies(),
              testing::SizeIs(kInitialQuery.size() + kFollowUps.size()));
}

TEST(Camera, ThatResetsTheConnectionAtAnyOneRequestStillStreams) {
  // One camera for each request, all at once: device n resets its n-th. To keep that light, they
  // all name the RTSP port of the rig's camera, which has only a small JPEG stream.
  CameraRig rig({.parameters = {{"VideoCodec.Ch0.St0.standard", "mjpeg"}}});
  const sim::CameraOptions options{
      .parameters = {{"Server.RTSP.S0.port", std::to_string(rig.camera().rtsp_port())}},
      .loop = std::make_shared<sim::EventLoop>()};
  const size_t count = kInitialQuery.size() + kFollowUps.size();
  std::deque<sim::Camera> cameras;
  std::string devices;
  std::set<int> silent;
  for (int number = 1; cameras.size() < count; ++number) {
    cameras.emplace_back(options).AddFault({.kind = sim::Fault::kReset, .skip = number - 1});
    devices += DeviceElement(number, cameras.back());
    silent.insert(number);
  }

  rig.plugin().Configure(DevicesDocument(devices));
  rig.plugin().WaitFor([&](const Records& all) {
    for (const Frame& frame : all.video) silent.erase(frame.source.device());
    return silent.empty();
  });
  EXPECT_THAT(silent, IsEmpty());
  EXPECT_EQ(rig.plugin().Snapshot().CountLogged("config socket received error 104."), count);
}

// The input asks for RTP in the connection first, and for UDP in the reconnect that follows the
// refusal: the reconnect interval, at its usual 300 s, never comes into it.
TEST(Camera, ThatStreamsOnlyOverUdpStreamsWithinSeconds) {
  CameraRig rig({}, std::make_unique<sim::LiveStream>(0, sim::RtspTransports::kUdp), std::nullopt);
  rig.AddCamera();
  ASSERT_TRUE(rig.WaitForVideo());
  EXPECT_THAT(rig.DecodeNextVideo(VideoCodec::kH264).errors, IsEmpty());
  const Records records = rig.plugin().Snapshot();
  EXPECT_EQ(records.CountEvents(R"(TransportStatus="3")"), 1U);
  EXPECT_GE(records.CountEvents(R"(TransportStatus="1")"), 1U);
  EXPECT_EQ(records.CountLogged("[461] RTSP SETUP"), 1U);
}

TEST(Camera, WithAWrongPasswordIsLoggedAndComesUpWithTheRightOne) {
  CameraRig rig;
  rig.AddCamera({.password = "guess"});
  ASSERT_TRUE(rig.WaitForLog("127.0.0.1 - Device response is not 200 OK. ", 2));
  EXPECT_THAT(rig.camera().RequestBodies(), Each(kInitialQuery.front()));

  rig.Configure("", R"(password="sesame")");
  ASSERT_TRUE(rig.WaitForVideo());
  for (const char* secret : {"guess", "sesame", "cm9vdDpzZXNhbWU"}) {
    EXPECT_EQ(rig.plugin().Snapshot().CountLogged(secret), 0U) << secret;
  }
}

}  // namespace
}  // namespace tolvik::test
