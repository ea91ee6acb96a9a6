// The instruments of the fault tests and the benchmark, whose verdicts are only as good as these.

#include <gmock/gmock.h>

#include <thread>

#include "support/ffmpeg.h"
#include "support/replay/camera_fleet.h"
#include "support/replay/frame_audit.h"

namespace tolvik::test {
namespace {

std::string Stamped(const Clip& clip, FrameStamp stamp) {
  std::string text(FrameStamp::kSize, ' ');
  stamp.Write(text.data());
  return clip.picture(stamp.number).annex_b + text;
}

TEST(Replay, FfmpegReceivesTheClipWithConsecutiveStamps) {
  const Clip clip = MakeSmallClip();
  const CameraFleet fleet(clip, 2);
  const CommandResult ffmpeg =
      RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp", "-i",
                  fleet.StreamUrl(2), "-c", "copy", "-frames:v", "20", "-f", "h264", "-"});
  EXPECT_EQ(ffmpeg.errors, "");

  const Clip received(AsBytes(ffmpeg.output));
  FrameAudit audit(clip);
  std::string unstamped;
  for (const Clip::Picture& picture : received.pictures()) {
    audit.Check(2, picture.annex_b);
    unstamped += picture.annex_b.substr(0, picture.annex_b.size() - FrameStamp::kSize);
  }
  EXPECT_EQ(audit.Tally(2).sound, 20);
  EXPECT_EQ(audit.Tally(2).faults, FrameFaults());

  const DecodedVideo video = DecodeVideo(VideoCodec::kH264, AsBytes(ffmpeg.output));
  EXPECT_EQ(video.errors, "");
  EXPECT_EQ(video.checksums, DecodeVideo(VideoCodec::kH264, AsBytes(unstamped)).checksums);
}

TEST(Replay, TheAuditFindsLostRepeatedAndDamagedFrames) {
  const Clip clip = MakeSmallClip();
  FrameAudit audit(clip);
  // 16 shows the same picture as 6: only the stamp tells that ten frames are missing.
  for (const uint32_t number : {5, 16, 16, 17}) audit.Check(1, Stamped(clip, {1, number}));
  audit.Check(1, Stamped(clip, {2, 18}));
  audit.Check(1, Stamped(clip, {1, 18}).erase(20, 1));
  audit.Check(1, Stamped(clip, {1, 18}).replace(20, 4, "junk"));

  EXPECT_EQ(audit.Tally(1).sound, 3);
  EXPECT_EQ(audit.Tally(1).faults, (FrameFaults{.lost = 10, .repeated = 1, .damaged = 3}));
}

// The thread that checks the frames stands for the plug-in's loop. Time that it does not run, as on
// a busy machine, makes no wait longer, and a late frame does not make the least lag grow.
TEST(Replay, TheAuditCountsTheLoopsOwnTimeAndTheLagsOfTheStamps) {
  using namespace std::chrono_literals;
  const Clip clip = MakeSmallClip();
  FrameAudit audit(clip);
  audit.ForgetGaps();
  audit.Check(1, Stamped(clip, {1, 0}));
  const FrameTally first = audit.Tally(1);
  std::this_thread::sleep_for(200ms);
  audit.Check(1, Stamped(clip, {1, 1}));
  EXPECT_LT(audit.Tally(1).longest_wait, 50ms);

  const std::chrono::nanoseconds started = ThreadTime();
  while (ThreadTime() - started < 100ms) {
  }
  audit.Check(1, Stamped(clip, {1, 2}));
  EXPECT_GE(audit.Tally(1).longest_wait, 100ms);
  EXPECT_EQ(audit.Tally(1).least_lag, first.least_lag);

  // Frame 3 was due 120 ms after frame 0, and comes 300 ms or more after it.
  audit.ForgetGaps();
  audit.Check(1, Stamped(clip, {1, 3}));
  EXPECT_GE(audit.Tally(1).least_lag - first.least_lag, 180ms);
}

}  // namespace
}  // namespace tolvik::test
