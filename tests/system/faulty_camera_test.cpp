// All cameras share one thread, and none may be able to hurt the others.

#include <gmock/gmock.h>

#include "support/replay/camera_fleet.h"
#include "support/replay/packetised_clip.h"
#include "support/replay/rtsp_dialogue.h"
#include "support/temp_dir.h"
#include "system/audited_plugin.h"
#include "system/faulty_port.h"
#include "tools/camera/messages.h"

namespace tolvik::test {
namespace {

// A list of parameters that has no end.
class CgiReply : public Protocol {
 public:
  std::string Answer(std::string_view) override {
    asked_ = true;
    return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffff\r\n";
  }
  bool ready() const override { return asked_; }
  std::string NextMessage() override { return "System.Info.nbrofvideoin=1\r\n"; }

 private:
  bool asked_ = false;
};

// Every record raises or ends an alarm.
class InputEvents : public Protocol {
 public:
  std::string NextMessage() override { return sim::InputRecord(++records_ % 2, std::nullopt); }

 private:
  unsigned records_ = 0;
};

class VideoStream : public Protocol {
 public:
  explicit VideoStream(const Clip& clip) : dialogue_(clip), packets_(clip) {}

  std::string Answer(std::string_view received) override { return dialogue_.Answer(received); }
  bool ready() const override { return dialogue_.playing().has_value(); }
  std::string NextMessage() override {
    return std::string(packets_.Frame({*dialogue_.playing(), frames_++}, sequence_));
  }

 private:
  RtspDialogue dialogue_;
  PacketisedClip packets_;
  uint32_t frames_ = 0;
  uint16_t sequence_ = 0;
};

// Requests in place of video: far quicker to send than to answer, so the socket is never drained.
class ServerRequests : public VideoStream {
 public:
  explicit ServerRequests(const Clip& clip) : VideoStream(clip) {
    for (int i = 0; i < 2000; ++i) requests_ += "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";
  }

  std::string NextMessage() override { return requests_; }

 private:
  std::string requests_;
};

class FaultyCamera : public testing::TestWithParam<Misdeed> {};

// Cameras 1 and 2 are healthy. Each of the others misbehaves on one of its three ports.
TEST_P(FaultyCamera, CostsItsNeighboursNoFrame) {
  const TempWorkingDir directory;
  const Clip clip = MakeSmallClip();
  const CameraFleet healthy(clip, 2);

  const FaultyPort cgi(GetParam(), [] { return std::make_unique<CgiReply>(); });
  const FaultyPort events(GetParam(), [] { return std::make_unique<InputEvents>(); });
  const FaultyPort video(GetParam(), [&] { return std::make_unique<VideoStream>(clip); });
  const FaultyPort rtsp(GetParam(), [&] { return std::make_unique<ServerRequests>(clip); });
  sim::CameraOptions options = ReplayCameraOptions(4, healthy.rtsp_port());
  options.parameters["Event.Notify.tcp.listenport"] = std::to_string(events.port());
  const sim::Camera with_faulty_events(options);
  const sim::Camera with_faulty_video(ReplayCameraOptions(5, video.port()));
  const sim::Camera with_faulty_rtsp(ReplayCameraOptions(6, rtsp.port()));

  WriteFile(kSavedFile, DevicesDocument(healthy.Elements(1, 2)));
  AuditedPlugin plugin(clip);
  ASSERT_TRUE(WaitUntil([&] { return plugin.AllSteady(2); }));
  const FrameTally before[] = {plugin.Tally(1), plugin.Tally(2)};

  plugin.Configure(GlobalsDocument("SecondsPerConnect='1'"));  // so that it keeps coming back
  plugin.Configure(DevicesDocument(CameraElement(3, cgi.port()) +
                                   CameraElement(4, with_faulty_events.http_port()) +
                                   CameraElement(5, with_faulty_video.http_port()) +
                                   CameraElement(6, with_faulty_rtsp.http_port())));
  for (const FaultyPort* port : {&cgi, &events, &video, &rtsp}) {
    ASSERT_TRUE(WaitUntil([&] { return port->victims() > 0; }));
  }
  ASSERT_TRUE(plugin.AwaitFrames(1, 2, 2 * kReplayFrameRate));

  EXPECT_EQ(plugin.Tally(1).faults, before[0].faults);
  EXPECT_EQ(plugin.Tally(2).faults, before[1].faults);
}

std::string MisdeedName(const testing::TestParamInfo<Misdeed>& test) {
  constexpr const char* kNames[] = {"Floods", "Stalls", "Resets", "SendsJunk"};
  return kNames[static_cast<int>(test.param)];
}

INSTANTIATE_TEST_SUITE_P(, FaultyCamera,
                         testing::Values(Misdeed::kFlood, Misdeed::kStall, Misdeed::kReset,
                                         Misdeed::kJunk),
                         MisdeedName);

}  // namespace
}  // namespace tolvik::test
