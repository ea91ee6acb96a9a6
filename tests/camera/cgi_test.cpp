// What needs no device: requests and replies as text, and the tables of the settings.

#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>

#include "camera/cgi/reply.h"
#include "camera/cgi/request_queue.h"
#include "camera/ptz/speeds.h"
#include "camera/scripted_camera.h"
#include "camera/video/codecs.h"
#include "camera/video/resolutions.h"
#include "camera/video/scales.h"

namespace tolvik::test {
namespace {

using Action = CgiRequest::Action;
using Kind = CgiReply::Kind;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

TEST(CgiRequest, GoesOnTheWireWithItsScriptAndLogin) {
  EXPECT_EQ(FormatRequest(UpdateRequest("Network", "dns0=8.8.8.8"), "cam-1.example",
                          FormatCredentials("Aladdin", "open sesame")),
            "POST /nvc-cgi/admin/param.fcgi HTTP/1.1\r\n"
            "Accept: text/*\r\n"
            "User-Agent: CLIENT_NVC\r\n"
            "Host: cam-1.example\r\n"
            "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"
            "Content-Length: 40\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n"
            "action=update&group=Network&dns0=8.8.8.8");
  EXPECT_THAT(FormatRequest(AnalyticsListRequest("*"), "", ""),
              StartsWith("POST /nvc-cgi/admin/vca.cgi HTTP/1.1\r\n"));
  EXPECT_THAT(FormatRequest(PtzInfoRequest(), "", ""),
              StartsWith("POST /nvc-cgi/ptz/ptz2.fcgi/ HTTP/1.1\r\n"));
}

TEST(CgiRequest, NeitherAddressNorLoginCanAddAHeader) {
  const std::string credentials = FormatCredentials("a\r\nEvil: 1", std::string(5000, '\n'));
  EXPECT_EQ(credentials.size(), 2732u);  // of 2047 bytes
  const std::string text = FormatRequest(PtzInfoRequest(), "cam\r\nEvil: 1", credentials);
  EXPECT_THAT(text, HasSubstr("\r\nHost: cam%0D%0AEvil%3A%201\r\n"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
}

TEST(CgiReply, IsJudgedByItsRequestAndItsStatusLine) {
  const std::string ok = "HTTP/1.1 200 OK\r\n\r\n";
  const std::string traps = "A=OK|update |ptz ptzid=1 503 Service Not Available 401 \r\n";
  const struct {
    Action action;
    std::string data;
    Kind kind;
  } cases[] = {
      {Action::kList, ChunkedReply(traps), Kind::kParameters},
      {Action::kList, ok + "38\r\n" + traps, Kind::kIncomplete},
      {Action::kList, ChunkedReply("A=200 OK\r\n", "500 Oops"), Kind::kRefused},
      {Action::kList, "HTTP/1.1 401 Unauthorized\r\n", Kind::kRefused},
      {Action::kList, "HTTP/1.1 404 Not Found\r\n", Kind::kNotFound},
      // The code counts, not the reason phrase.
      {Action::kList, "HTTP/1.1 404\r\n", Kind::kNotFound},
      {Action::kList, "HTTP/1.1 404", Kind::kIncomplete},
      {Action::kList, "HTTP/1.1 401\r\n", Kind::kRefused},
      {Action::kList, ChunkedReply("A=1\r\n", "200"), Kind::kParameters},
      {Action::kList, ChunkedReply("A=1\r\n", "200 Fine"), Kind::kParameters},
      {Action::kList, ChunkedReply("A=1\r\n", "2000 OK"), Kind::kRefused},
      {Action::kList, ChunkedReply("A=1\r\n", "500 200 OK"), Kind::kRefused},
      {Action::kQuery, "HTTP/1.1 503\r\n", Kind::kBusy},
      {Action::kQuery, "HTTP/1.1 503 Service Not Available\r\n", Kind::kBusy},
      {Action::kUpdate, ok + "10\r\n#200|OK|upd", Kind::kIncomplete},
      {Action::kUpdate, ok + "10\r\n#200|OK|update", Kind::kAcknowledged},
      {Action::kUpdate, ChunkedReply("A=1\r\n"), Kind::kUnreadable},
      {Action::kUpdate, ChunkedReply("Error|no such group\r\n"), Kind::kInvalidRequest},
      {Action::kPtzCommand, ok + "#200|OK|ptz", Kind::kAcknowledged},
      {Action::kPtzCommand, ok + "ptzid=1&czoommove=0", Kind::kAcknowledged},
      {Action::kPtzInfo, ok + "ptzid=", Kind::kIncomplete},
      {Action::kPtzInfo, ok + "ptzid=1", Kind::kPtzId},
      {Action::kPtzInfo, ChunkedReply("ptzid=1\r\n"), Kind::kPtzId},
      {Action::kPtzInfo, ok + "#400|Error|ptz", Kind::kAcknowledged},
      {Action::kPtzInfo, ChunkedReply("\r\n", "503 Service Not Available"), Kind::kBusy},
  };
  for (const auto& [action, data, kind] : cases) {
    EXPECT_EQ(ParseReply(action, data).kind, kind) << data;
  }
  EXPECT_EQ(ParseReply(Action::kPtzInfo, ok + "ptzid=12").parameters.at("ptzid"), "1");
}

TEST(CgiReply, YieldsItsLinesOnlyWhenTheLastByteHasCome) {
  const std::string reply = ChunkedReply("B.x=1=2\r\nA.y=\r\nB.x=again\r\n");
  for (size_t size = 0; size < reply.size(); ++size) {
    EXPECT_EQ(ParseReply(Action::kList, reply.substr(0, size)).kind, Kind::kIncomplete) << size;
  }
  EXPECT_EQ(ParseReply(Action::kList, reply).parameters,
            (KeyValueMap{{"A.y", ""}, {"B.x", "1=2"}}));

  EXPECT_EQ(FindResponseBody("H\r\n\r\n0001f\r\nA=1"), "A=1");
  EXPECT_EQ(FindResponseBody("H\r\n\r\n1f"), "");
  EXPECT_EQ(ParseResponseBody("A=1\r\nB=2"), std::nullopt);
}

TEST(PendingGroups, TheLongestMatchWinsAndEachRequestIsAnsweredOnce) {
  PendingGroups groups;
  for (const char* group : {"Server", "Server.RTSP.S0.Unicast.RTP0", "MD", "DI", "MD"}) {
    groups.Add(group);
  }
  EXPECT_EQ(groups.Match("Server.RTSP.S0.Unicast.RTP0.url"), "Server.RTSP.S0.Unicast.RTP0");
  EXPECT_EQ(groups.Match("Server.RTSP.S0.port"), "Server");
  EXPECT_EQ(groups.Match("Brand.brand"), std::nullopt);

  EXPECT_EQ(groups.Match("DI.MD"), "MD");
  groups.Remove("MD");
  EXPECT_EQ(groups.Match("MD.enable"), "MD");
  groups.RemovePendingRequest("DI.MD");
  EXPECT_EQ(groups.Match("DI.MD"), "DI");
}

const CameraModel kNtsc;
const CameraModel kPal{.video_standard = "PAL"};
const CameraModel kVozOza{.family = Family::kVozOza};

TEST(Resolutions, AListHoldsSizesAndKnowsItsLargestName) {
  const auto pal = ParseResolutionList("s_select|4cif,qcif,1x2x3,800x450,cif", kPal, kCodecH264);
  EXPECT_THAT(pal->sizes, ElementsAre("704x576", "176x144", "800x450", "352x288"));
  EXPECT_EQ(pal->largest_named, (PixelSize{704, 576}));
  EXPECT_TRUE(pal->named);

  const auto jpeg = ParseResolutionList("s_select|uxga,hd1080,d1,800x450", kNtsc, kCodecMjpeg);
  EXPECT_THAT(jpeg->sizes, ElementsAre("1600x1200", "1920x1080", "720x480", "800x448"));
  EXPECT_EQ(jpeg->largest_named, (PixelSize{1920, 1080}));
  EXPECT_FALSE(jpeg->named);

  EXPECT_FALSE(ParseResolutionList("s_text", kPal, kCodecH264));
}

TEST(Resolutions, NamesAndSizesTranslateBothWays) {
  const struct {
    const CameraModel& model;
    int codec;
    const char* name;
    PixelSize size;
  } cases[] = {
      {kNtsc, kCodecH264, "vga", {640, 480}},       {kPal, kCodecH264, "vga", {640, 576}},
      {kPal, kCodecMjpeg, "hd720", {1280, 720}},    {kVozOza, kCodecMjpeg, "800x450", {800, 448}},
      {kVozOza, kCodecH264, "800x450", {800, 450}}, {kVozOza, kCodecMjpeg, "640x360", {640, 360}},
  };
  for (const auto& [model, codec, name, size] : cases) {
    EXPECT_EQ(GetResolutionSize(name, model, codec, /*named=*/false), size) << name;
    EXPECT_EQ(GetResolutionName(size, model, codec), name);
  }
  EXPECT_EQ(GetResolutionSize("cif", {.video_standard = "ntsc"}, 5, true), (PixelSize{352, 240}));
  EXPECT_EQ(GetResolutionSize("cif", {.video_standard = "pal"}, 5, true), (PixelSize{352, 288}));
  EXPECT_EQ(GetResolutionSize("cif", kVozOza, 5, true), (PixelSize{352, 240}));
  EXPECT_EQ(GetResolutionSize("12x34", kNtsc, 5, true), (PixelSize{12, 34}));
  EXPECT_EQ(GetResolutionSize("huge", kNtsc, 5, true), (PixelSize{-1, -1}));
  EXPECT_EQ(GetResolutionSize("", kVozOza, 5, false), std::nullopt);
  EXPECT_EQ(GetResolutionName({1920, 1088}, kNtsc, 5), "hd1080");
  EXPECT_EQ(GetResolutionName({640, 481}, kNtsc, 5), std::nullopt);
}

TEST(Codecs, QualityLevelsSurviveTheCameraAndCapabilitiesAreRead) {
  for (int level = 1; level <= 10; ++level) {
    EXPECT_EQ(ParseDivideBy9(FormatQualityValue(kCodecMjpeg, level)), level);
    EXPECT_EQ(LevelToIndex(FormatQualityValue(kCodecMpeg4, level)), level);
  }
  EXPECT_EQ(FormatQualityValue(kCodecMjpeg, INT_MAX), "90");
  EXPECT_EQ(FormatQualityValue(kCodecH264, INT_MAX), "1");
  EXPECT_EQ(FormatQualityValue(kCodecH264, 0), "255");
  EXPECT_THAT((std::array{ParseDivideBy9("0"), ParseDivideBy9("5"), LevelToIndex("100")}),
              ElementsAre(1, 0, 1));

  EXPECT_EQ(ParseCodecRange("s_select|h264,mpeg4"), (Range{4, 5}));
  EXPECT_EQ(ParseCodecRange("s_select|av1"), std::nullopt);
  EXPECT_EQ(ParseCodecOptionList("s_range|int| 5|30|fps"), (Range{5, 30}));
  EXPECT_EQ(ParseCodecOptionList("s_range|5|30"), std::nullopt);
}

TEST(Scales, NearlyEveryMotionPercentageComesBackUnchanged) {
  std::map<int, int> sensitivities;
  std::map<int, int> sizes;
  for (int percent = 0; percent <= 100; ++percent) {
    const int sensitivity = SensitivityToHost(SensitivityToCamera(percent));
    const int size = ObjectSizeToHost(PercentToCamera(percent));
    if (sensitivity != percent) sensitivities[percent] = sensitivity;
    if (size != percent) sizes[percent] = size;
  }
  EXPECT_EQ(sensitivities, (std::map<int, int>{{19, 20}, {39, 40}, {59, 60}, {79, 80}, {99, 100}}));
  EXPECT_EQ(sizes, (std::map<int, int>{{0, 1}, {2, 1}, {21, 20}, {41, 40}, {61, 60}, {81, 80}}));

  EXPECT_EQ(PercentToCamera(INT_MAX), 255);
  EXPECT_EQ(SensitivityToCamera(INT_MIN), 255);
  EXPECT_EQ(CameraToPercent(INT_MAX), 842150449);
}

TEST(PtzSpeeds, SpanTheCamerasRange) {
  const std::pair<int, int> pans[] = {{0, 0},    {1, 1},     {2, 2},         {3, 4},
                                      {8, 12},   {33, 51},   {63, 98},       {64, 100},
                                      {65, 100}, {-10, -15}, {INT_MIN, -100}};
  for (const auto& [host, camera] : pans) EXPECT_EQ(ConvertPanSpeed(host), camera) << host;
  const std::pair<int, int> zooms[] = {{0, 0}, {3, 75}, {-4, -100}, {5, 100}, {INT_MIN, -100}};
  for (const auto& [host, camera] : zooms) EXPECT_EQ(ConvertZoomSpeed(host), camera) << host;
}

}  // namespace
}  // namespace tolvik::test
