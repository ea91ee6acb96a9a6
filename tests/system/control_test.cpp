// The host's settings and commands, from the built library's entry points to the camera and back.

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/loopback.h"
#include "system/camera_rig.h"

namespace tolvik::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Bodies = std::vector<std::string>;

constexpr uint8_t kRecordFlag = 0x40;

std::string Update(const std::string& rest) { return "action=update&group=" + rest; }
std::string List(const std::string& rest) { return "action=list&group=" + rest; }

std::string Input(const std::string& attributes, const std::string& children = "") {
  return R"(<Video><Input Number="0" )" + attributes + ">" + children + "</Input></Video>";
}

std::string Encoder(const std::string& children) {
  return "<Codec><Encoder>" + children + "</Encoder></Codec>";
}

std::string Channel(const std::string& attributes, const std::string& children = "") {
  return Encoder(R"(<Channel Number="0" )" + attributes + ">" + children + "</Channel>");
}

std::string Ptz(int opcode, const std::string& parameter, const std::string& more = "") {
  return Input("Opcode='" + std::to_string(opcode) + "' Parm='" + parameter + "' " + more);
}

std::string Output(const std::string& attributes) {
  return "<Trigger><Output " + attributes + "/></Trigger>";
}

struct Setting {
  std::string children;  // of the Device element
  Bodies requests;
  std::string shown;  // in a Devices document that follows
};

// A request too many shows here or at the head of the next setting's.
void Apply(CameraRig& rig, const Setting& setting) {
  SCOPED_TRACE(setting.children);
  rig.plugin().Clear();
  rig.Configure(setting.children);
  ASSERT_EQ(rig.TakeRequests(setting.requests.size()), setting.requests);
  ASSERT_TRUE(rig.WaitForDevices(setting.shown)) << setting.shown;
}

// Requests go out in order, so once this one has arrived no earlier one is still to come.
void ExpectNoOtherRequest(CameraRig& rig) {
  rig.Configure(Input(R"(Contrast="40")"));
  EXPECT_THAT(rig.TakeRequests(2),
              ElementsAre(Update("VideoIn.Ch0.color&contrast=102"), List("VideoIn.Ch0.color.*")));
}

TEST(Settings, ReachTheCameraAndComeBackAsItReportsThem) {
  CameraRig rig;
  ASSERT_TRUE(rig.BringUp());
  const std::string h264 = "VideoCodec.Ch0.St0.h264";
  const Setting settings[] = {
      {Input(R"(Sharpness="2000000000" Brightness="50" Contrast="100" Hue="-7" Saturation="20")"),
       {Update("VideoIn.Ch0.color&brightness=127&contrast=255&hue=0&saturation=51&sharpness=255"),
        List("VideoIn.Ch0.color.*")},
       R"(Brightness="49" Contrast="100" Saturation="20" Sharpness="100" Hue="0")"},
      // In the pixels of the camera's largest picture, 720 x 480.
      {Input("", R"(<Mask Left="72" Top="120" Width="360" Height="480"/>)"),
       {Update("BITXT.Ch0.St0.Rect0&enable=yes&position=999:2499&size=4999x7500"),
        List("BITXT.Ch0.St0.*"), Update("BITXT.Ch0.St0.Rect0&fill=0,0,0&alpha=255")},
       R"(<Mask Left="71" Top="119" Width="359" Height="360" />)"},
      {Input("", R"(<Mask Left="0" Top="0" Width="0" Height="0"/>)"),
       {Update("BITXT.Ch0.St0.Rect0&enable=no&position=0:0&size=0x0"), List("BITXT.Ch0.St0.*")},
       R"(<Mask Left="0" Top="0" Width="0" Height="0" />)"},
      {Channel(R"(Quality="4")"),
       {Update(h264 + "&bitratectrl=vbr&qvalue=170"), List(h264 + ".qvalue")},
       R"(Quality="4")"},
      {Channel(R"(Quality="11")"),
       {Update(h264 + "&bitratectrl=vbr&qvalue=1"), List(h264 + ".qvalue")},
       R"(Quality="10")"},
      {Channel("", R"(<Motion Left="100" Top="200" Right="500" Bottom="600" Sensitivity="60")"
                   R"( Percentage="50"/><Motion Left="0" Top="5000" Right="12000" Bottom="10000")"
                   R"( Sensitivity="100" Percentage="0"/>)"),
       {Update("MD.CH0.Z0&enable=yes&position=100:200,500:200,500:600,100:600"
               "&sensitivity=102&objectsize=127"),
        Update("MD.CH0.Z1&enable=yes&position=0:5000,9999:5000,9999:9999,0:9999"
               "&sensitivity=0&objectsize=1"),
        Update("MD.CH0.Z2&enable=no"), Update("MD.CH0.Z3&enable=no"), List("MD.*")},
       R"(MotionWindows="4" MotionIncludeOnly="1">)"
       R"(<Motion Left="100" Right="500" Top="200" Bottom="600" Exclude="0" Sensitivity="60")"
       R"( Percentage="50" /><Motion Left="0" Right="9999" Top="5000" Bottom="9999" Exclude="0")"
       R"( Sensitivity="100" Percentage="1" /></Channel>)"},
      // A size for which the camera has no name, and a rate that it refuses.
      {Channel(R"(Width="640" Height="481")"),
       {List(h264 + ".resolution")},
       R"(Width="176" Height="120" Framerate)"},
      {Channel(R"(Framerate="60")"),
       {Update(h264 + "&maxfps=60"), List(h264 + ".maxfps")},
       R"(Framerate="10")"},
      {Encoder(R"(<AudioChannel Number="0" Enabled="0"/><AudioChannel Number="1" Enabled="1"/>)"),
       {Update("AudioIn.Ch0&enable=no"), List("AudioIn.*")},
       R"(<AudioChannel Number="0" Enabled="0" Standard="0" SampleRate="8000")"
       R"( BufSizeSamples="768" ID="3539216" /><AudioChannel Number="1" Enabled="1" Standard="0")"
       R"( SampleRate="8000" BufSizeSamples="1000" ID="3539217" />)"},
      // The rest stays in the plug-in.
      {Input(R"(Name="Yard")", R"(<Motion PreMotion="3" PostMotion="4"/><OSD Text="a"/>)"),
       {},
       R"(<Motion PreMotion="3" PostMotion="4" />)"},
      {R"(<Audio><Input Number="1" Name="Horn"/></Audio>)",
       {},
       R"(<Input Number="1" Name="Horn" Output="1" /></Audio>)"},
      {R"(<PTZ><Presets TourEnabled="0" TourDwell="7"><Preset Number="5" Name="Gate">)"
       R"(<Tour Position="65"/><Tour Position="64"/></Preset></Presets></PTZ>)",
       {},
       R"(<Presets TourEnabled="0" TourDwell="7" TourIdle="10" TourMax="64" MaxPresets="64">)"
       R"(<Preset Number="5" Name="Gate"><Tour Position="64" /></Preset></Presets>)"},
      // An output that is to rest on is switched there.
      {R"(<Trigger><Output Number="1" Name="Lamp" NormallyLow="0"/></Trigger>)",
       {Update("DIDO.DO.Ch1&trig=on")},
       R"(<Output Number="1" Name="Lamp" NormallyLow="0" Relay="0" />)"},
  };
  for (const Setting& setting : settings) ASSERT_NO_FATAL_FAILURE(Apply(rig, setting));

  // The second address is the beginning of the first.
  for (const std::string server : {"127.0.0.12", "127.0.0.1"}) {
    rig.plugin().Configure(GlobalsDocument("IPCameraNTPAddress='" + server + "'"));
    EXPECT_THAT(rig.TakeRequests(2), ElementsAre(Update("System.DateTime.NTP&s0=" + server),
                                                 Update("System.DateTime&syncnow=ntp")));
  }
  ExpectNoOtherRequest(rig);
  EXPECT_TRUE(rig.WaitForVideo());
}

// The requests that follow the camera's word on its current codec.
Bodies ThenTheCodecIsRead(Bodies requests, const std::string& codec) {
  const std::string path = "VideoCodec.Ch0.St0." + codec;
  requests.push_back("action=query&group=" + path + ".maxfps," + path + ".resolution");
  requests.push_back(List(path + ".resolution," + path + ".maxfps," + path +
                          (codec == "mjpeg" ? ".quality" : ".qvalue")));
  return requests;
}

// In milliseconds, by the frames' own time stamps.
int64_t MedianFrameInterval(CameraRig& rig) {
  rig.plugin().Clear();
  if (!rig.WaitForVideo(6)) return 0;
  const std::vector<Frame> frames = rig.plugin().Snapshot().video;
  std::vector<int64_t> intervals;
  for (size_t i = 1; i < frames.size(); ++i) {
    intervals.push_back(frames[i].unix_milliseconds - frames[i - 1].unix_milliseconds);
  }
  std::sort(intervals.begin(), intervals.end());
  return intervals[intervals.size() / 2];
}

struct FormatChange {
  Setting setting;
  VideoCodec codec;
  int width;
  int height;
  int frame_rate;
};

void ExpectTheStreamToFollow(sim::Family family, const std::vector<FormatChange>& changes) {
  CameraRig rig({.family = family});
  ASSERT_TRUE(rig.BringUp());
  for (const FormatChange& change : changes) {
    SCOPED_TRACE(change.setting.children);
    ASSERT_NO_FATAL_FAILURE(Apply(rig, change.setting));
    EXPECT_NEAR(MedianFrameInterval(rig), 1000 / change.frame_rate, 3);
    const DecodedVideo video = rig.DecodeNextVideo(change.codec);
    EXPECT_THAT(video.errors, IsEmpty());
    EXPECT_EQ(std::pair(video.width, video.height), std::pair(change.width, change.height));
  }
  ExpectNoOtherRequest(rig);

  // The event-notify connection was closed along with the stream each time.
  rig.camera().SetInput(0, /*closed=*/false);
  EXPECT_TRUE(rig.WaitForEvent(R"(<Trigger><Input Number="0" Alarm="1")"));
}

TEST(Format, OfACameraWithNamedResolutionsChangesAndTheStreamComesBack) {
  const std::string stream = "VideoCodec.Ch0.St0";
  ExpectTheStreamToFollow(
      sim::Family::kZidIzo,
      {{{Channel(R"(Framerate="25")"),
         {Update(stream + ".h264&maxfps=25"), List(stream + ".h264.maxfps")},
         R"(Framerate="25")"},
        VideoCodec::kH264,
        176,
        120,
        25},
       {{Channel(R"(Width="352" Height="240")"),
         ThenTheCodecIsRead({Update(stream + ".h264&resolution=cif"), List(stream + ".standard")},
                            "h264"),
         R"(Standard="5" Width="352" Height="240" Framerate="25")"},
        VideoCodec::kH264,
        352,
        240,
        25},
       // The quality is meant for the new codec, and is left to a later document.
       {{Channel(R"(Standard="4" Quality="3")"),
         ThenTheCodecIsRead({Update(stream + "&standard=mpeg4"),
                             List(stream + ".standard," + stream + ".mpeg4.qvalue")},
                            "mpeg4"),
         R"(Standard="4" Width="176" Height="120" Framerate="10" Quality="5")"},
        VideoCodec::kMpeg4,
        176,
        120,
        10}});
}

TEST(Format, OfACameraWithSizesInPixelsChangesAndTheStreamComesBack) {
  const std::string stream = "VideoCodec.Ch0.St0";
  ExpectTheStreamToFollow(
      sim::Family::kVozOza,
      {{{Channel(R"(Standard="0")"),
         ThenTheCodecIsRead({Update(stream + "&standard=mjpeg"),
                             List(stream + ".standard," + stream + ".mjpeg.quality")},
                            "mjpeg"),
         R"(Standard="0" Width="320" Height="176" Framerate="10" Quality="7")"},
        VideoCodec::kJpeg,
        320,
        176,
        10},
       // All at once. The camera calls this size by the one that it crops it from.
       {{Channel(R"(Standard="0" Framerate="20" Width="480" Height="264" Quality="12")"),
         ThenTheCodecIsRead(
             {Update(stream + ".mjpeg&quality=90"), List(stream + ".mjpeg.quality"),
              Update(stream + ".mjpeg&resolution=480x270"), List(stream + ".standard"),
              Update(stream + ".mjpeg&maxfps=20"), List(stream + ".mjpeg.maxfps")},
             "mjpeg"),
         R"(Standard="0" Width="480" Height="264" Framerate="20" Quality="10")"},
        VideoCodec::kJpeg,
        480,
        264,
        20}});
}

TEST(Commands, MakeTheirRequestsInOrder) {
  CameraRig rig;
  ASSERT_TRUE(rig.BringUp());
  const std::string pulse = R"(Number="1" Time="1" Milliseconds="0" Action="7" )";
  const std::pair<std::string, std::string> commands[] = {
      {Ptz(34, "9.7"), "ptzid=1&cpantiltmove=15,0"},
      {Ptz(52, "32"), "ptzid=1&cpantiltmove=15,-51"},
      {Ptz(33, "1e30"), "ptzid=1&cpantiltmove=-100,-51"},
      {Ptz(53, "0"), "ptzid=1&cpantiltmove=-100,1"},
      {Ptz(32, "5"), "ptzid=1&cpantiltmove=0,1"},
      {Ptz(54, "0"), "ptzid=1&cpantiltmove=0,0"},
      {Ptz(17, "2"), "ptzid=1&czoommove=75"},
      {Ptz(18, "4"), "ptzid=1&czoommove=-100"},
      {Ptz(31, "0"), "ptzid=1&czoommove=0"},
      {Ptz(58, "5"), "ptzid=1&storedevicepreset=5"},
      {Ptz(60, "5"), "ptzid=1&gotodevicepreset=5"},
      {Ptz(59, "5"), "ptzid=1&removedevicepreset=5"},
      {Output(pulse + R"(Alarm="1")"), Update("DIDO.DO.Ch1&trig=on")},
      {Output(pulse + R"(Alarm="0")"), Update("DIDO.DO.Ch1&trig=off")},
      {Ptz(60, "8", R"(Time="0" Action="3" Alarm="1")"), "ptzid=1&gotodevicepreset=8"},
  };
  for (const auto& [command, request] : commands) {
    rig.Command(command);
    ASSERT_THAT(rig.TakeRequests(1), ElementsAre(request)) << command;
  }
  EXPECT_TRUE(rig.WaitForEvent(R"(<Output Number="1" Alarm="1")"));
  EXPECT_TRUE(rig.WaitForEvent(R"(<Output Number="1" Alarm="0")"));

  rig.Command(Ptz(60, "8", R"(Time="1" Action="3" Alarm="0")"));
  rig.Configure(R"(<PTZ><Presets TourEnabled="1" TourDwell="3600" TourIdle="0">)"
                R"(<Preset Number="6" Name="Gate"><Tour Position="2"/></Preset></Presets></PTZ>)");
  EXPECT_THAT(rig.TakeRequests(1), ElementsAre("ptzid=1&gotodevicepreset=6"));

  rig.Configure(R"(<PTZ Enabled="0"/>)");
  rig.Command(Ptz(34, "1"));
  EXPECT_TRUE(rig.WaitForLog("127.0.0.1 - ptz not supported and/or enabled"));

  for (const bool record : {true, false}) {
    rig.Command(Input(R"(Context="0" Time="1" Milliseconds="0" Action="2" Record=")" +
                      std::to_string(record) + '"'));
    EXPECT_TRUE(rig.plugin().WaitFor(
        [&](const Records& all) { return all.video.back().flags == (record ? kRecordFlag : 0); }));
  }
  ExpectNoOtherRequest(rig);
}

TEST(Commands, ThatAreMalformedChangeNothingAndHarmNoOtherCamera) {
  sim::Camera neighbour({}, std::make_unique<sim::LiveStream>());
  CameraRig rig;
  ASSERT_TRUE(rig.BringUp());
  rig.plugin().Configure(DevicesDocument(DeviceElement(2, neighbour)));
  const auto both_stream = [](const Records& all) {
    return std::ranges::count(all.video, 1, [](auto& f) { return f.source.device(); }) >= 5 &&
           std::ranges::count(all.video, 2, [](auto& f) { return f.source.device(); }) >= 5;
  };
  ASSERT_TRUE(rig.plugin().WaitFor(both_stream));
  const auto next_devices_document = [&] {
    const size_t sent = rig.plugin().Snapshot().configuration.size();
    rig.Configure("", R"(Enabled="1")");
    rig.plugin().WaitFor([&](const Records& all) { return all.configuration.size() > sent; });
    return rig.Devices();
  };
  const std::string before = next_devices_document();
  neighbour.TakeRequests();
  rig.plugin().Clear();

  const std::string pulse = R"(Time="1" Milliseconds="0" Action="7" Alarm="1")";
  for (const std::string& command : {
           Input(R"(Opcode="34")"),
           Input(R"(Parm="5")"),
           Input(R"(Opcode="pan" Parm="5")"),
           Ptz(34, ""),
           Ptz(34, "fast"),
           Ptz(60, "nan"),
           Ptz(17, "-inf"),
           Ptz(99, "5"),
           Input(R"(Opcode="4294967330" Parm="5")"),  // 34 in its low 32 bits
           Input(R"(Time="1" Milliseconds="0" Action="2" Record="1")"),
           Input(R"(Context="0" Time="soon" Milliseconds="0" Action="2" Record="1")"),
           Output(R"(Number="0" Time="1" Action="7" Alarm="1")"),
           Output(R"(Number="0" Time="1" Milliseconds="0" Action="7" Alarm="yes")"),
           Output(pulse),
           Output(R"(Number="-1" )" + pulse),
           Output(R"(Number="2" )" + pulse),
           Output(R"(Number="4294967296" )" + pulse),
           Ptz(34, "5") + "<Video>",
       }) {
    rig.Command(command);
  }
  for (const std::string number : {"", "0", "3", "258", "4294967298"}) {
    rig.plugin().Command(R"(<Ostra><Devices ID="3538944"><Device Number=")" + number + "\">" +
                         Ptz(34, "5") + "</Device></Devices></Ostra>");
  }

  EXPECT_EQ(next_devices_document(), before);
  ExpectNoOtherRequest(rig);
  ASSERT_TRUE(rig.plugin().WaitFor(both_stream));
  const Records records = rig.plugin().Snapshot();
  EXPECT_THAT(records.events, IsEmpty());  // no alarm, and no stream that was interrupted
  EXPECT_THAT(records.video, testing::Each(testing::Field(&Frame::flags, 0)));
  EXPECT_THAT(neighbour.Requests(), IsEmpty());
}

}  // namespace
}  // namespace tolvik::test
