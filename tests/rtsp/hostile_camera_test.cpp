// One camera that misbehaves beside a sound one, both scripted, in one loop with a stepped clock.
// The sound camera's frames are counted throughout: what the other does must cost it none.
#include <arpa/inet.h>

#include "media/rig.h"
#include "rtsp/input_bench.h"
#include "support/ffmpeg.h"
#include "support/scripted_rtsp_peer.h"
#include "transport/link/socket_tools.h"
#include "util/numbers.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::SizeIs;

constexpr uint32_t kHostile = 3;
constexpr uint32_t kSound = 4;
constexpr uint32_t kTicksPerPicture = 90'000 / 25;
constexpr size_t kLargestPacket = 60'000;

const std::string kDescription =
    "v=0\r\ns=Porch\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1\r\na=control:v\r\n";

// H.264 slices (7.3.3): first_mb_in_slice 0 and an I or a P slice, or an I slice that goes on at
// macroblock 1 of the picture.
const std::string kKeySlice = "\x65\x88\x80key";
const std::string kSlice = "\x41\x9A\x80next";
const std::string kFurtherKeySlice = "\x65\x42\x20";

// The SPS that x264 writes for pictures of that size.
std::string SpsFor(int width, int height) {
  const std::vector<uint8_t> clip =
      EncodeClip(VideoCodec::kH264, {.width = width, .height = height, .pictures = 1});
  for (const std::vector<uint8_t>& unit : SplitNalUnits(clip)) {
    if ((unit.at(0) & 0x1F) == 7) return std::string(AsText(unit));
  }
  ADD_FAILURE() << "no SPS";
  return "";
}

// RTP on channel 0 of the RTSP connection; a unit too long for one packet goes in FU-A
// fragments (RFC 6184 section 5.8).
class RtpSender {
 public:
  std::string Picture(const std::vector<std::string>& units) {
    std::string packets;
    for (const std::string& unit : units) packets += Unit(unit, &unit == &units.back());
    timestamp_ += kTicksPerPicture;
    return packets;
  }
  // One STAP-A (RFC 6184 section 5.7.1) of the picture's units.
  std::string Aggregate(const std::vector<std::string>& units) {
    std::string payload = "\x18";
    for (const std::string& unit : units) {
      payload += {static_cast<char>(unit.size() >> 8), static_cast<char>(unit.size())};
      payload += unit;
    }
    std::string packet = Packet(payload, true);
    timestamp_ += kTicksPerPicture;
    return packet;
  }

 private:
  std::string Unit(std::string_view unit, bool last) {
    if (unit.size() <= kLargestPacket) return Packet(unit, last);
    const char indicator = static_cast<char>((unit[0] & 0xE0) | 28);
    const auto type = static_cast<uint8_t>(unit[0] & 0x1F);
    std::string packets;
    for (size_t at = 1; at < unit.size(); at += kLargestPacket) {
      const bool end = at + kLargestPacket >= unit.size();
      const auto header = static_cast<char>((at == 1 ? 0x80 : 0) | (end ? 0x40 : 0) | type);
      packets +=
          Packet(std::string{indicator, header} + std::string(unit.substr(at, kLargestPacket)),
                 last && end);
    }
    return packets;
  }

  std::string Packet(std::string_view payload, bool marker) {
    return Interleaved(
        0, Rtp({.sequence = sequence_++, .timestamp = timestamp_, .marker = marker}, payload));
  }

  uint16_t sequence_ = 0;
  uint32_t timestamp_ = 0;
};

class HostileCamera : public testing::Test, public InputBench {
 protected:
  HostileCamera() {
    each_pass = [this] {
      hostile.Serve();
      sound.Serve();
    };
    Add(sound.Url(), {.device = kSound}).SetDisplayName("Yard");
  }

  // Once its stream plays.
  void StartSound() {
    EXPECT_TRUE(RunUntil([&] { return !sound.Requests("PLAY").empty(); }));
    sound.Send(sound_rtp_.Picture({kKeySlice}));
    ExpectSoundFrame();
  }

  // The sound camera sends a picture, and the one before it reaches the host.
  void ExpectSoundFrame() {
    const size_t goal = Frames(kSound) + 1;
    sound.Send(sound_rtp_.Picture({kSlice}));
    EXPECT_TRUE(RunUntil([&] { return Frames(kSound) >= goal; }));
  }

  // Lets time pass in steps short enough for the sound stream, which goes on sending.
  void Spend(std::chrono::seconds duration) {
    for (std::chrono::seconds spent{}; spent < duration; spent += 5s) {
      Step(5s);
      ExpectSoundFrame();
    }
  }

  // Starts the camera whose format keeps changing beside the sound one, and waits for the notice
  // that holds it back; meanwhile the sound camera goes on.
  void StartChangingCamera(const std::string& notice) {
    StartSound();
    Add(hostile.Url(), {.device = kHostile, .ignore_resolution_change = false})
        .SetDisplayName("Porch");
    ASSERT_TRUE(RunUntilLogged(notice));
    for (int i = 0; i < 20; ++i) ExpectSoundFrame();
  }

  size_t Frames(uint32_t device) const {
    return std::ranges::count_if(
        host.video, [&](const Frame& frame) { return frame.source.device() == device; });
  }

  ScriptedRtspPeer hostile{kDescription};
  ScriptedRtspPeer sound{kDescription};

 private:
  RtpSender sound_rtp_;
};

// A camera whose picture size differs at every connection is tried at once after the first
// change, and after that once a reconnect interval, saying why.
TEST_F(HostileCamera, WhosePictureSizeChangesAtEveryConnectionComesBackOnceAnInterval) {
  const std::string sizes[] = {SpsFor(176, 144), SpsFor(320, 240)};
  size_t plays = 0;
  RtpSender hostile_rtp;
  hostile.On("PLAY", [&](const PeerRequest& play) {
    return Answer(play, "200 OK", "Session: 4711;timeout=60\r\n") +
           hostile_rtp.Picture({sizes[plays++ % 2], kKeySlice});
  });
  const std::string notice =
      "Porch: the picture size keeps changing, now 320x240. The next attempt is in 300 s.";
  StartChangingCamera(notice);
  EXPECT_EQ(plays, 2U);
  EXPECT_EQ(host.CountLogged("Porch connecting to RTSP stream."), 2U);

  Spend(kReconnectInterval - 5s);
  EXPECT_EQ(plays, 2U);
  Spend(5s);
  ASSERT_TRUE(RunUntilLogged(notice, 2));
  EXPECT_EQ(plays, 4U);
  EXPECT_EQ(host.CountLogged("now 176x144"), 0U)
      << "the first change after an interval is followed at once";
  EXPECT_EQ(host.CountLogged("Yard connecting to RTSP stream."), 1U);
}

// A camera whose codec differs at every connection, and whose streams never tell their picture
// size (no H.265 parameter set, no JPEG picture), is held the same way; the notice names no size.
TEST_F(HostileCamera, WhoseVideoFormatChangesAtEveryConnectionIsHeldWithoutNamingASize) {
  std::string descriptions[] = {
      kDescription,
      "v=0\r\ns=Porch\r\nm=video 0 RTP/AVP 26\r\na=rtpmap:26 JPEG/90000\r\n"
      "a=control:v\r\n"};
  descriptions[0].replace(descriptions[0].find("H264"), 4, "H265");
  size_t describes = 0;
  hostile.On("DESCRIBE", [&](const PeerRequest& describe) {
    return Answer(describe, "200 OK", "Content-Type: application/sdp\r\n",
                  descriptions[describes++ % 2]);
  });
  const std::string notice =
      "Porch: the video format keeps changing. The next attempt is in 300 s.";
  StartChangingCamera(notice);
  EXPECT_EQ(describes, 2U);
  Spend(kReconnectInterval);
  ASSERT_TRUE(RunUntilLogged(notice, 2));
  EXPECT_EQ(describes, 4U);
  EXPECT_EQ(host.CountLogged("keeps changing"), 2U);
  EXPECT_EQ(host.CountLogged("Yard connecting to RTSP stream."), 1U);
}

// A frame holds what the stream's buffer holds, 4 MiB, however its units came: a larger picture
// goes on without what does not fit, and the first of a stream is logged.
TEST_F(HostileCamera, WhosePicturesAreLargerThanAFrameMayBeIsLoggedOnce) {
  StartSound();
  Add(hostile.Url(), {.device = kHostile}).SetDisplayName("Porch");
  ASSERT_TRUE(RunUntil([&] { return !hostile.Requests("PLAY").empty(); }));

  // Eighteen slices of 250,000 bytes, of which sixteen fit.
  std::vector<std::string> picture = {kKeySlice + std::string(250'000 - kKeySlice.size(), 'k')};
  picture.resize(18, kFurtherKeySlice + std::string(250'000 - kFurtherKeySlice.size(), 'k'));
  RtpSender hostile_rtp;
  for (const std::vector<std::string>& each : {picture, picture, {kSlice}}) {
    hostile.Send(hostile_rtp.Picture(each));
    ExpectSoundFrame();
    ExpectSoundFrame();
  }
  ASSERT_TRUE(RunUntil([&] { return Frames(kHostile) == 2; }));

  for (const Frame& frame : host.video) {
    if (frame.source.device() != kHostile) continue;
    EXPECT_EQ(frame.data.size(), 16 * 250'004U);
    EXPECT_EQ(frame.type, static_cast<uint8_t>(FrameType::kI));
  }
  EXPECT_EQ(host.CountLogged("MiB that a frame may hold"), 1U);
  EXPECT_THAT(host.log, testing::Contains(LogLine{
                            LogLevel::kNotice,
                            "Porch: a picture of 4500072 bytes is larger than the 4 MiB that a "
                            "frame may hold. What does not fit is left out."}));
  EXPECT_THAT(host.video, SizeIs(Frames(kSound) + 2));
}

// A camera that sends its access units whole, behind start codes, gets them whole up to the 4 MiB
// that the stream's buffer may hold, the first too. A larger one goes on without the unit that the
// buffer cut and those after it, and the first is logged.
TEST_F(HostileCamera, WhoseWholeAccessUnitsAreLargerThanAFrameAssembledFromUnitsGoOnWhole) {
  StartSound();
  Add(hostile.Url(), {.device = kHostile}).SetDisplayName("Porch");
  ASSERT_TRUE(RunUntil([&] { return !hostile.Requests("PLAY").empty(); }));

  // Units of 250,000 bytes with their start codes; the start code's first byte makes the
  // fragments' unit type 0.
  const std::string start_code("\0\0\0\1", 4);
  const auto picture = [&](size_t units) {
    std::string whole = start_code + kKeySlice + std::string(250'000 - 4 - kKeySlice.size(), 'k');
    while (whole.size() < units * 250'000) {
      whole +=
          start_code + kFurtherKeySlice + std::string(250'000 - 4 - kFurtherKeySlice.size(), 'k');
    }
    return whole;
  };
  RtpSender hostile_rtp;
  for (const size_t units : {13, 13, 18, 13}) {
    hostile.Send(hostile_rtp.Picture({picture(units)}));
    ExpectSoundFrame();
    ExpectSoundFrame();
  }
  ASSERT_TRUE(RunUntil([&] { return Frames(kHostile) == 3; }));

  std::vector<size_t> sizes;
  for (const Frame& frame : host.video) {
    if (frame.source.device() != kHostile) continue;
    sizes.push_back(frame.data.size());
    EXPECT_EQ(frame.type, static_cast<uint8_t>(FrameType::kI));
  }
  EXPECT_THAT(sizes, testing::ElementsAre(13 * 250'000U, 13 * 250'000U, 16 * 250'000U));
  EXPECT_EQ(host.CountLogged("MiB that a frame may hold"), 1U);
  EXPECT_EQ(host.CountLogged("Porch: a picture of 4500000 bytes is larger than the 4 MiB"), 1U);
  EXPECT_THAT(host.video, SizeIs(Frames(kSound) + 3));
}

// No more than 64 KiB of parameter sets go in front of a key picture; the rest are left out, and
// the first time that happens is logged.
TEST_F(HostileCamera, WhoseParameterSetsAreMoreThanMayGoInFrontOfAKeyPictureIsLoggedOnce) {
  StartSound();
  Add(hostile.Url(), {.device = kHostile}).SetDisplayName("Porch");
  ASSERT_TRUE(RunUntil([&] { return !hostile.Requests("PLAY").empty(); }));

  const std::string sps = SpsFor(176, 144);
  std::vector<std::string> picture = {sps};
  for (uint64_t id = 0; id < 20; ++id) {
    std::vector<uint8_t> pps = BitWriter().U(8, 0x68).Ue({id, 0}).U(8, 0xFF).Nal();
    pps.resize(4000, 0xFF);
    picture.emplace_back(AsText(pps));
  }
  picture.push_back(kKeySlice);
  RtpSender hostile_rtp;
  for (const std::vector<std::string>& each : {picture, picture, {kSlice}}) {
    hostile.Send(hostile_rtp.Picture(each));
    ExpectSoundFrame();
    ExpectSoundFrame();
  }
  ASSERT_TRUE(RunUntil([&] { return Frames(kHostile) == 2; }));
  for (const Frame& frame : host.video) {
    if (frame.source.device() != kHostile) continue;
    EXPECT_LE(frame.data.size(), 0x10000 + 4 + kKeySlice.size());
    EXPECT_TRUE(AsText(frame.data).ends_with(kKeySlice));
  }
  EXPECT_EQ(host.CountLogged("that may go in front of it"), 1U);
  EXPECT_EQ(host.CountLogged("Porch: the parameter sets of a key picture come to " +
                             std::to_string(4 + sps.size() + 20 * 4004) +
                             " bytes, more than the 64 KiB that may go in front of it. Those that "
                             "do not fit are left out."),
            1U);
}

// A picture of one slice larger than a frame may hold leaves nothing to deliver, not even the
// parameter sets that would have gone in front of it, and is logged all the same; the stream starts
// with the first key picture that fits. Below that limit a slice arrives whole however large it is,
// the first too, the buffer growing under it.
TEST_F(HostileCamera, WhoseOneSlicePictureIsLargerThanAFrameMayBeIsLoggedThoughNothingFits) {
  StartSound();
  Add(hostile.Url(), {.device = kHostile}).SetDisplayName("Porch");
  ASSERT_TRUE(RunUntil([&] { return !hostile.Requests("PLAY").empty(); }));

  constexpr size_t kBuffer = 4 << 20;
  const std::string sps = SpsFor(176, 144);
  const std::string pps = "\x68\xCE\x38\x80";
  const auto padded = [](const std::string& slice, size_t size) {
    return slice + std::string(size - slice.size(), 'k');
  };
  const std::vector<std::string> larger_than_the_buffer = {sps, pps, padded(kKeySlice, 4'500'000)};
  const std::vector<std::string> filling_the_buffer = {sps, pps, padded(kKeySlice, kBuffer)};
  const std::vector<std::string> large = {padded(kSlice, 2'500'000)};
  RtpSender hostile_rtp;
  for (const std::vector<std::string>& each : {larger_than_the_buffer,
                                               filling_the_buffer,
                                               large,
                                               {kKeySlice},
                                               large,
                                               {kSlice},
                                               {kSlice}}) {
    hostile.Send(hostile_rtp.Picture(each));
    ExpectSoundFrame();
    ExpectSoundFrame();
  }
  ASSERT_TRUE(RunUntil([&] { return Frames(kHostile) == 3; }));
  EXPECT_EQ(host.CountLogged("MiB that a frame may hold"), 1U);
  EXPECT_EQ(host.CountLogged("Porch: a picture of 4500004 bytes is larger than the 4 MiB"), 1U);
  std::vector<std::string> frames;
  for (const Frame& frame : host.video) {
    if (frame.source.device() == kHostile) frames.emplace_back(AsText(frame.data));
  }
  const std::string start_code("\0\0\0\1", 4);
  ASSERT_THAT(frames, SizeIs(3));
  EXPECT_EQ(frames[0], start_code + sps + start_code + pps + start_code + kKeySlice);
  EXPECT_EQ(frames[1], start_code + large[0]);
  EXPECT_EQ(frames[2], start_code + kSlice);
}

// One camera alone, whose payloads each end so many pictures that their frames go out over several
// steps, the track held meanwhile. Each reading of the clock takes a millisecond, so that the bound
// on a step is reached as on a slow machine.
class HeldCamera : public testing::Test, public InputBench {
 protected:
  HeldCamera() {
    each_pass = [this] { camera.Serve(); };
    Add(camera.Url(), {.device = kHostile}).SetDisplayName("Porch");
  }

  void Play() {
    ASSERT_TRUE(RunUntil([&] { return !camera.Requests("PLAY").empty(); }));
    clock.TickEachReading(1ms);
  }

  // Key pictures of one slice each, behind start codes.
  static std::string ManyPictures(size_t count) {
    std::string pictures;
    for (size_t i = 0; i < count; ++i) pictures += std::string("\0\0\1\x65\x88\x80", 6);
    return pictures;
  }

  ScriptedRtspPeer camera{kDescription};
  RtpSender rtp;
};

// However long a payload's frames take to go out, the session is kept alive meanwhile, between two
// payloads as within one. The camera ends a session that hears nothing for 4 s; each payload is a
// FU-A of key pictures, each of which takes more than a second of the stepped time.
TEST_F(HeldCamera, IsKeptAliveWhileItsFramesGoOut) {
  camera.On("SETUP", [](const PeerRequest& setup) {
    return Answer(setup, "200 OK",
                  "Session: 4711;timeout=4\r\nTransport: " + setup.Field("Transport") + "\r\n");
  });
  Play();
  const struct {
    size_t payloads;
    size_t pictures;  // in each
  } cases[] = {{12, 20'000}, {1, 100'000}};
  size_t pictures_sent = 0;
  for (const auto& [payloads, pictures] : cases) {
    const WallTime start = WallNow();
    const size_t keep_alives = camera.Requests("GET_PARAMETER").size();
    const std::string payload = ManyPictures(pictures);
    for (size_t sent = 0; sent < payloads; ++sent) {
      camera.Send(rtp.Picture({payload}));
      pictures_sent += pictures;
      ASSERT_TRUE(RunUntil([&] { return host.video.size() >= pictures_sent - 1; }));
    }
    const auto taken = WallNow() - start;
    ASSERT_GT(taken, 6s) << payloads;
    EXPECT_GE(camera.Requests("GET_PARAMETER").size() - keep_alives,
              static_cast<size_t>(taken / 3s))
        << payloads;
  }
  clock.TickEachReading(0us);
}

// The units of an aggregate behind one that ends many pictures reach the host in order, however
// many of them hold the track again: each aggregate has runs of pictures behind start codes, each
// run followed by a P slice of 1,000 bytes.
TEST_F(HeldCamera, LosesNoUnitOfAnAggregateBehindAHeldOne) {
  Play();
  const struct {
    size_t runs;      // in each aggregate
    size_t pictures;  // in each run
  } cases[] = {{1, 10'000}, {2, 5'000}};
  size_t waiting = 0;  // the key picture that ended the case before, which leaves with this one
  for (const auto& [runs, pictures] : cases) {
    const size_t before = host.video.size() + std::exchange(waiting, 1);
    const std::string run = ManyPictures(pictures);
    std::vector<std::string> slices;
    for (int packet = 0; packet < 10; ++packet) {
      std::vector<std::string> units;
      for (size_t each = 0; each < runs; ++each) {
        units.push_back(run);
        slices.push_back(kSlice + std::string(1'000 - kSlice.size() - 2, 'p') +
                         static_cast<char>('0' + packet) + static_cast<char>('a' + each));
        units.push_back(slices.back());
      }
      camera.Send(rtp.Aggregate(units));
    }
    camera.Send(rtp.Picture({kKeySlice}));
    const size_t frames = 10 * runs * (pictures + 1);
    ASSERT_TRUE(RunUntil([&] { return host.video.size() >= before + frames; })) << runs;

    std::vector<std::string> delivered;
    for (size_t index = before; index < host.video.size(); ++index) {
      const Frame& frame = host.video[index];
      if (frame.type != 2) continue;  // P
      delivered.push_back(std::string(AsText(frame.data)).substr(4));
      // Right behind the pictures of its run.
      EXPECT_EQ((index - before) % (pictures + 1), pictures) << index;
    }
    EXPECT_EQ(delivered, slices) << runs;
  }
  clock.TickEachReading(0us);
}

// Over UDP the datagrams come in batches: those behind the one whose unit holds the track are kept
// with the rest of its aggregate, in order.
TEST_F(HeldCamera, LosesNoDatagramOfABatchBehindAHeldOne) {
  const std::optional<transport::UdpSocketPair> sockets = transport::OpenUdpSocketPair();
  ASSERT_TRUE(sockets);
  uint16_t client_port = 0;
  camera.On("SETUP", [&](const PeerRequest& setup) {
    const std::string asked = setup.Field("Transport");
    client_port = static_cast<uint16_t>(DecimalOrZero(asked.substr(asked.find('=') + 1)));
    return Answer(setup, "200 OK",
                  "Session: 4711;timeout=60\r\nTransport: " + asked +
                      ";server_port=" + transport::ToString(sockets->ports) + "\r\n");
  });
  inputs.clear();
  Add(camera.Url("/stream", "rtsp"), {.device = kHostile}).SetDisplayName("Porch");
  Play();
  const auto send = [&](const std::string& packet) {
    const sockaddr_in to{AF_INET, htons(client_port), {htonl(INADDR_LOOPBACK)}};
    ASSERT_GT(::sendto(sockets->rtp.get(), packet.data(), packet.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              0);
  };

  const std::string pictures = ManyPictures(3'000);
  std::vector<std::string> slices;
  uint16_t sequence = 0;
  for (uint32_t packet = 0; packet < 8; ++packet) {
    std::string payload = "\x18";
    std::vector<std::string> units = {pictures};
    for (const char last : {'a', 'b'}) {
      slices.push_back(kSlice + std::string(1'000 - kSlice.size() - 2, 'p') +
                       static_cast<char>('0' + packet) + last);
      units.push_back(slices.back());
    }
    for (const std::string& unit : units) {
      payload += {static_cast<char>(unit.size() >> 8), static_cast<char>(unit.size())};
      payload += unit;
    }
    send(Rtp({.sequence = sequence++, .timestamp = packet * kTicksPerPicture, .marker = true},
             payload));
  }
  send(Rtp({.sequence = sequence, .timestamp = 8 * kTicksPerPicture, .marker = true}, kKeySlice));
  ASSERT_TRUE(RunUntil([&] { return host.video.size() >= 8 * 3'002; }));
  clock.TickEachReading(0us);

  std::vector<std::string> delivered;
  for (const Frame& frame : host.video) {
    if (frame.type == 2) delivered.push_back(std::string(AsText(frame.data)).substr(4));
  }
  EXPECT_EQ(delivered, slices);
}

}  // namespace
}  // namespace tolvik::test
