// tolvik-host, run as a user would run it.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "support/ffmpeg.h"
#include "support/loopback.h"
#include "support/subprocess.h"
#include "tools/camera/camera.h"
#include "tools/camera/live_stream.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using Words = std::vector<std::string>;

// The tests look for its start, s3cr, which has no character that XML escapes, so they find a leak
// of the password in escaped form as well as in plain.
constexpr const char* kSecret = "s3cr<e>t&\"";

// The password reaches the program through env, in its environment and not among its arguments,
// and the test's own environment stays unchanged.
Words Host(const Words& arguments) {
  Words command = {"env", std::string("TOLVIK_PASSWORD=") + kSecret, TOLVIK_HOST};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

TEST(HostProgram, AnswersABadArgumentWithOneLine) {
  const TempWorkingDir directory;
  // An ordinary file, so that no folder "file/clips" can be made beneath it, whatever rights the
  // user has.
  WriteFile("file", "");
  // Arguments, and what the error message must contain. The first two hold a password that must
  // not be repeated in the message, and 65536 is one more than the highest port.
  const std::pair<Words, std::string> cases[] = {
      {{"--password=s3cr"}, "unknown option --password"},
      {{"root:s3cr@127.0.0.1"}, "TOLVIK_PASSWORD"},
      {{"127.0.0.1", "127.0.0.1:65536"}, "camera 2"},
      {{"--time", "nan"}, "--time"},
      {{"--library", "missing.so"}, "missing.so"},
      {{"--documents", "missing.xml"}, "missing.xml"},
      {{"--record", "file/clips"}, "file/clips"},
  };
  for (const auto& [arguments, reason] : cases) {
    const CommandResult result = RunCommand(Host(arguments));
    EXPECT_EQ(result.exit_code, 1) << reason;
    EXPECT_THAT(result.errors, AllOf(HasSubstr(reason), Not(HasSubstr("s3cr"))));
    // One newline means one finished line: neither a usage text of several lines nor a message
    // without its end would pass.
    EXPECT_EQ(std::ranges::count(result.errors, '\n'), 1) << result.errors;
    EXPECT_THAT(result.output, IsEmpty());
  }

  const CommandResult help = RunCommand(Host({"--help"}));
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.output, HasSubstr("--record FOLDER"));
}

TEST(HostProgram, PassesOnItsStandardInputAndStopsInTime) {
  const TempWorkingDir directory;
  // The second document breaks off inside a tag. It is reported as not well-formed and its text is
  // not quoted, since nothing in it can be masked reliably.
  const CommandResult result = RunCommand(
      Host({"--documents", "-", "--time", "1"}),
      R"(<Ostra Delta="1"><Devices ID="3538944"><Device Number="9" password="s3cr"/></Devices>)"
      R"(</Ostra> <Ostra password="s3cr"><Cut)");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_THAT(result.output, HasSubstr("configure  Devices > Device Number=9 password=***\n"));
  EXPECT_THAT(result.output, HasSubstr("command    (not well-formed)\n"));
  EXPECT_THAT(result.output, Not(HasSubstr("s3cr")));
}

TEST(HostProgram, ShowsRecordsAndSteersACameraUntilCtrlC) {
  const TempWorkingDir directory;
  sim::Camera camera({.login = {"guard", kSecret}}, std::make_unique<sim::LiveStream>());
  // A FIFO lets the test hand over a document while the host is already running. Opening it for
  // writing blocks until the host has opened it for reading.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  Subprocess host(Host({"guard@127.0.0.1:" + std::to_string(camera.http_port()), "--documents",
                        "pipe", "--record", "clips", "--status", "0.5", "--log", "trace"}));
  // Searches all output since the start, so it does not matter whether the text came before the
  // call or in which order the lines appear.
  const auto shows = [&](const char* text) {
    return WaitUntil([&] { return Contains(host.Output(), text); });
  };
  ASSERT_TRUE(shows("camera 1   video  H.264")) << host.Output() << host.Errors();
  ASSERT_TRUE(shows("camera 1   audio  G.711"));

  // The simulated camera counts its inputs from 0 and the host shows them from 1, so input 1
  // appears below as input 2. Opening it is what starts the alarm.
  camera.SetInput(1, /*closed=*/false);
  camera.SetMotion(true);
  camera.SetRule("Loitering", true);
  for (const char* line :
       {"is a DAZE DIZ5500", "is set to H.264 176x120, 10 frames/s", "stream connected",
        "alarm on input 2 starts", "motion starts", "rule \"Loitering\" is triggered"}) {
    ASSERT_TRUE(shows(line)) << line << " is not in\n" << host.Output();
  }

  // The pipe stays open, and the document is followed by the beginning of another.
  const UniqueFd pipe(::open("pipe", O_WRONLY | O_CLOEXEC));
  const std::string_view text =
      R"(<Ostra><Devices ID="3538944"><Device Number="1"><Video><Input Opcode="60" Parm="4"/>)"
      R"(</Video></Device></Devices></Ostra><Ostra>)";
  ASSERT_EQ(::write(pipe.get(), text.data(), text.size()), std::ssize(text));
  // The command must reach the camera although the pipe stays open and the second document never
  // ends, so a document has to be handled as soon as its last tag is read.
  EXPECT_TRUE(
      WaitUntil([&] { return camera.Requests().back().body == "ptzid=1&gotodevicepreset=4"; }));

  // Ctrl-C must count as a normal end, with exit code 0. The recordings are read after Wait, when
  // the process can no longer be writing to them.
  host.Signal(SIGINT);
  ASSERT_EQ(host.Wait(), 0) << host.Errors();
  EXPECT_THAT(host.Output(), Not(HasSubstr("s3cr")));
  EXPECT_THAT(host.Output(), ContainsRegex("H.264 +[0-9.]+ frames/s +[0-9]+ kbit/s"));

  // The number of frames that the host reports must equal the number that a decoder finds in the
  // file. The space in front of the number keeps 25 from matching in 125.
  const DecodedVideo video =
      DecodeVideo(VideoCodec::kH264, AsBytes(ReadFile("clips/camera1-video.h264")));
  EXPECT_THAT(video.errors, IsEmpty());
  EXPECT_THAT(host.Output(), HasSubstr(" " + std::to_string(video.checksums.size()) +
                                       " frames written to clips/camera1-video.h264"));
  EXPECT_EQ(RunCommand({"ffprobe", "-v", "error", "-of", "csv", "-show_entries",
                        "stream=codec_name,sample_rate,channels", "clips/camera1-audio.au"})
                .output,
            "stream,pcm_mulaw,8000,1\n");
}

}  // namespace
}  // namespace tolvik::test
