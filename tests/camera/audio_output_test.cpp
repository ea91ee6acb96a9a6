#include "camera/streams/audio_output.h"

#include <gmock/gmock.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "camera/send_allowance.h"
#include "camera/streams/audio_format.h"
#include "support/loopback.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "util/xml_document.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Each;
using testing::IsEmpty;
using testing::SizeIs;

constexpr uint32_t kMuLawCamera = kAudioMuLaw | kAudio8000Hz;
constexpr uint32_t kALawCamera = kAudioALaw | kAudio8000Hz;
constexpr uint64_t kChannel = 17;

// For fewer than 192 samples.
std::string Packet(const std::string& samples, char type = '\x81') {
  return "\x40\0\0\0FOOD\0NET"s + static_cast<char>(64 + samples.size()) + std::string(11, 0) +
         type + '\x01' + std::string(38, 0) + samples;
}

TiXmlElement Element(const std::string& text) {
  XmlDocument document;
  document.ParseText(text);
  return *document.RootElement();
}

class AudioOutput : public testing::Test {
 protected:
  ~AudioOutput() override { send_allowance.reset(); }

  bool Report(uint32_t format, const std::string& enable = "yes") {
    return output_.ApplyCameraParams(format,
                                     {{"AudioOut.nbrofchannel", "1"},
                                      {"AudioOut.Ch0.enable", enable},
                                      {"AudioOut.Ch0.tcp.port", std::to_string(listener_.port())}});
  }

  bool Enable(const std::string& value) {
    return output_.ApplyEnabled(Element(R"(<AudioChannel Enabled=")" + value + "\"/>"));
  }

  void SwitchOn(uint32_t format = kMuLawCamera) {
    Report(format);
    Enable("1");
  }

  std::string Elements() const {
    XmlDocument document;
    TiXmlElement& parent = AddElement(document, "In");
    output_.AppendOutputXml(parent);
    output_.AppendAudioChannelXml(parent);
    return document.PrintCompact();
  }

  void Say(const std::string& samples) { output_.Write(AsBytes(samples), kChannel); }

  bool HasConnection() {
    FdSets sets;
    return output_.PrepareFdSets(sets, kLoopback) >= 0;
  }

  bool RunUntil(const std::function<bool()>& done) {
    return RunPassesUntil([&](FdSets& sets) { return output_.PrepareFdSets(sets, kLoopback); },
                          [&](const FdSets& ready) { output_.ProcessFdSets(ready); }, done);
  }

  // With `per_pass`, the socket takes only that many bytes in each pass.
  std::string Hear(size_t count, std::optional<size_t> per_pass = {}) {
    std::string heard;
    RunUntil([&] {
      send_allowance = per_pass;
      if (!camera_) camera_ = listener_.Accept();
      heard += ReceiveAvailable(camera_.get());
      return heard.size() >= count;
    });
    return heard;
  }

  SteppedClock clock_{SteppedClock::kFrozen};
  RecordingHost host_;
  Listener listener_;
  UniqueFd camera_;
  CAudioOutput output_{3, 1};
};

TEST_F(AudioOutput, IsReportedAsFarAsTheCameraSupportsIt) {
  const std::string input =
      R"(<Input Number="1" Name="Gate" Output="1"><Schedule A="1" /></Input>)";
  EXPECT_TRUE(output_.ApplyNameAndSchedule(Element(input)));
  EXPECT_FALSE(output_.ApplyNameAndSchedule(Element(R"(<Input Name="Gate"/>)")));
  EXPECT_TRUE(Enable("2"));
  EXPECT_FALSE(Enable("1"));
  EXPECT_FALSE(Enable("no"));

  EXPECT_FALSE(Report(kAudioMuLaw | kAudioOtherRate));
  EXPECT_FALSE(output_.ApplyCameraParams(kMuLawCamera, {{"AudioOut.Ch0.enable", "yes"}}));
  EXPECT_EQ(Elements(), "<In />");

  EXPECT_TRUE(Report(kAudioPcm16 | kAudio8000Hz));
  EXPECT_EQ(Elements(), "<In>" + input + "</In>");
  EXPECT_TRUE(Report(kMuLawCamera, "no"));
  EXPECT_EQ(Elements(), "<In>" + input + "</In>");

  EXPECT_FALSE(Report(kMuLawCamera));
  EXPECT_EQ(Elements(), "<In>" + input +
                            R"(<AudioChannel Number="1" Enabled="1" Standard="0" SampleRate="8000")"
                            R"( BufSizeSamples="1000" ID="3539729" /></In>)");
}

TEST_F(AudioOutput, PacketsArriveIntactInBothLawsHoweverLittleTheSocketTakes) {
  // Silence, the two loudest codes, and one for which the direct conversion is special.
  const std::string mu_law = "\xFF\x00\x80\x2F"s;
  const std::string a_law = "\xD5\x2A\xAA\x05"s;
  for (const std::optional<size_t> per_pass : {std::optional<size_t>(), {1}, {7}, {65}}) {
    SwitchOn(kMuLawCamera);
    Say(mu_law + std::string(156, 'x'));
    Say("y");
    SwitchOn(kALawCamera);
    Say(mu_law);
    const std::string expected =
        Packet(mu_law + std::string(156, 'x')) + Packet("y") + Packet(a_law, '\x82');
    EXPECT_EQ(Hear(expected.size(), per_pass), expected);
  }
  EXPECT_THAT(host_.log, IsEmpty());
}

TEST_F(AudioOutput, ABacklogIsDroppedButNotThePacketThatIsUnderWay) {
  // Of the 17 packets that may wait, one is under way.
  SwitchOn();
  for (int i = 0; i < 17; ++i) Say("in time");
  EXPECT_EQ(Hear(17 * 71), [] {
    std::string packets;
    for (int i = 0; i < 17; ++i) packets += Packet("in time");
    return packets;
  }());

  Say("under way");
  send_allowance = 10;
  ASSERT_TRUE(RunUntil([] { return send_allowance == 0U; }));
  for (int i = 0; i < 16; ++i) Say("too late by now");
  Say("fresh");
  EXPECT_EQ(Hear(142), Packet("under way") + Packet("fresh"));
}

TEST_F(AudioOutput, ConnectsOnlyForSamplesThatTheCameraCanPlay) {
  SwitchOn(kAudioPcm16 | kAudio8000Hz);
  Say("no G.711");
  SwitchOn();
  output_.Write(AsBytes("another channel"), 1);
  Say("");
  EXPECT_FALSE(HasConnection());

  Say("dropped with the connection");
  EXPECT_TRUE(HasConnection());
  Enable("0");
  Enable("1");
  clock_.Step(10s);
  EXPECT_FALSE(HasConnection());
  EXPECT_THAT(host_.log, IsEmpty());
}

TEST_F(AudioOutput, HangsUpAfterTenQuietSecondsAndComesBackAtOnce) {
  SwitchOn();
  Say("a");
  Hear(65);
  clock_.Step(9999ms);
  output_.ProcessFdSets({});
  EXPECT_TRUE(HasConnection());
  clock_.Step(1ms);
  output_.ProcessFdSets({});
  EXPECT_FALSE(HasConnection());

  camera_.Reset();
  Say("b");
  EXPECT_EQ(Hear(65), Packet("b"));
}

TEST_F(AudioOutput, AnIdleConnectionIsReadSoThatTheLoopCanSleep) {
  // One pass; true when something was ready at once.
  const auto wakes = [&] {
    FdSets sets;
    const int ready = sets.Select(output_.PrepareFdSets(sets, kLoopback) + 1, 0ms);
    output_.ProcessFdSets(sets);
    return ready > 0;
  };
  SwitchOn();
  Say("a");
  Hear(65);
  SendAll(camera_.get(), "whatever the camera says");
  EXPECT_TRUE(wakes());
  EXPECT_FALSE(wakes());

  camera_.Reset();
  EXPECT_TRUE(wakes());
  EXPECT_FALSE(HasConnection());
  Say("b");
  EXPECT_EQ(Hear(65), Packet("b"));
  EXPECT_THAT(host_.log, IsEmpty());
}

TEST_F(AudioOutput, SurvivesAResetAndPausesAfterThreeErrorsInARow) {
  SwitchOn();
  const auto fail_once = [&] {
    const size_t logged = host_.log.size();
    Say("lost");
    FdSets sets;
    const int socket = output_.PrepareFdSets(sets, kLoopback);
    ASSERT_TRUE(WaitUntil([&] { return camera_ || (camera_ = listener_.Accept()); }));
    ResetConnection(camera_);
    // With the reset's own error read, the next send is one that would raise SIGPIPE.
    char byte = 0;
    ASSERT_TRUE(WaitUntil([&] { return ::recv(socket, &byte, 1, 0) == 0; }));
    ASSERT_TRUE(RunUntil([&] { return host_.log.size() > logged; }));
  };
  for (int i = 0; i < 2; ++i) fail_once();
  Say("a success restores the budget");
  Hear(93);
  for (int i = 0; i < 3; ++i) fail_once();
  EXPECT_THAT(host_.log, SizeIs(5));
  EXPECT_THAT(host_.log,
              Each(LogLine{LogLevel::kError, " (127.0.0.1) Audio Output send socket error 32"}));

  Say("waits");
  clock_.Step(9999ms);
  EXPECT_FALSE(HasConnection());
  clock_.Step(1ms);
  EXPECT_EQ(Hear(69), Packet("waits"));
}

}  // namespace
}  // namespace tolvik::test
