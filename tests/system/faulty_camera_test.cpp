// All cameras share one thread, and none may be able to hurt the others.

#include <gmock/gmock.h>

#include <array>
#include <bit>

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

// RTP on channel 0 of the connection, in the payload type of the replay's description.
std::string InterleavedRtp(std::string_view payload, uint16_t sequence, uint32_t timestamp,
                           bool marker) {
  const size_t size = 12 + payload.size();
  std::string packet = {'$', 0, static_cast<char>(size >> 8), static_cast<char>(size)};
  packet += {'\x80', static_cast<char>((marker ? 0x80 : 0) | kReplayPayloadType),
             static_cast<char>(sequence >> 8), static_cast<char>(sequence)};
  for (int shift = 24; shift >= 0; shift -= 8) packet += static_cast<char>(timestamp >> shift);
  packet += "SSRC";
  return packet + std::string(payload);
}

// An H.264 PPS of that id and size (7.3.2.2), of which nothing past the ids is read.
std::string Pps(unsigned id, size_t size) {
  std::string bits(std::bit_width(id + 1) - 1, '0');  // ue(v), 9.1
  for (int bit = std::bit_width(id + 1) - 1; bit >= 0; --bit)
    bits += (id + 1) >> bit & 1 ? '1' : '0';
  bits += '1';  // seq_parameter_set_id 0
  bits.resize((bits.size() + 7) / 8 * 8, '1');
  std::string unit = "\x68";
  for (size_t at = 0; at < bits.size(); at += 8) {
    unit += static_cast<char>(std::stoi(bits.substr(at, 8), nullptr, 2));
  }
  unit.resize(size, '\xFF');
  return unit;
}

// How a camera packs its key pictures of three bytes: each alone in a packet with its own time
// stamp; a thousand to a packet, as units of an aggregate (RFC 6184 section 5.7.1); or as a
// byte stream of 4 MiB, with a start code in front of each, in the fragments of one unit of type 0
// (section 5.8).
enum class Packing { kAlone, kAggregated, kByteStreamInFragments };

// After PLAY: the parameter sets, and then key pictures as fast as the client takes them.
class KeyPicturesBehindParameterSets : public Protocol {
 public:
  KeyPicturesBehindParameterSets(const Clip& clip, std::vector<std::string> parameter_sets,
                                 Packing packing)
      : dialogue_(clip), parameter_sets_(std::move(parameter_sets)), packing_(packing) {}

  std::string Answer(std::string_view received) override { return dialogue_.Answer(received); }
  bool ready() const override { return dialogue_.playing().has_value(); }
  std::string NextMessage() override {
    constexpr size_t kPacket = 65'000;
    if (sent_ < parameter_sets_.size()) {
      return InterleavedRtp(parameter_sets_[sent_++], sequence_++, timestamp_, false);
    }
    const std::string slice = "\x65\x88\x80";
    switch (packing_) {
      case Packing::kAlone:
        return InterleavedRtp(slice, sequence_++, ++timestamp_, true);
      case Packing::kAggregated: {
        std::string aggregate = "\x78";
        for (int unit = 0; unit < 1000; ++unit) aggregate += std::string("\0\3", 2) + slice;
        return InterleavedRtp(aggregate, sequence_++, ++timestamp_, true);
      }
      case Packing::kByteStreamInFragments: {
        constexpr size_t kFragments = (4 << 20) / kPacket;
        const bool first = fragment_ == 0;
        const bool last = ++fragment_ == kFragments;
        std::string fragment = {'\x7C', static_cast<char>((first ? 0x80 : 0) | (last ? 0x40 : 0))};
        while (fragment.size() + 6 <= kPacket) fragment += std::string("\0\0\1", 3) + slice;
        if (last) fragment_ = 0;
        return InterleavedRtp(fragment, sequence_++, first ? ++timestamp_ : timestamp_, last);
      }
    }
    return {};
  }

 private:
  RtspDialogue dialogue_;
  std::vector<std::string> parameter_sets_;
  Packing packing_;
  size_t sent_ = 0;
  size_t fragment_ = 0;
  uint16_t sequence_ = 0;
  uint32_t timestamp_ = 0;
};

struct ParameterSetCase {
  const char* name;
  std::vector<std::string> (*payloads)(const Clip& clip);
  size_t largest_frame;  // of the camera's
  Packing packing = Packing::kAlone;
};

// One PPS for each id, of 4,000 bytes, sixteen to a payload, each behind a start code: no more
// than 64 KiB of them go in front of a key picture.
std::vector<std::string> ManyLargePps(const Clip& /*clip*/) {
  std::vector<std::string> payloads(16);
  for (unsigned id = 0; id < 256; ++id) {
    payloads[id / 16] += std::string("\0\0\0\1", 4) + Pps(id, 4000);
  }
  return payloads;
}

// The clip's SPS, made 60,000 bytes long with FF bytes: no such SPS is sound.
std::vector<std::string> LargeSps(const Clip& clip) {
  std::string sps = clip.pictures()[0].units[0];
  sps.resize(60'000, '\xFF');
  return {sps};
}

class CamerasOfLargeParameterSets : public testing::TestWithParam<ParameterSetCase> {};

// However many key pictures cameras can make of few bytes, their neighbours keep their frame rate,
// and their key frames stay small. There are three of them, for what each costs in its turn on the
// loop, the others wait. Nothing here is timed by the wall clock, which a busy machine would
// stretch: a neighbour's wait between two frames is what the loop spent meanwhile, in its own
// processor time, and its pace shows in how late its frames come after their camera made them.
TEST_P(CamerasOfLargeParameterSets, CostTheirNeighboursNoFrame) {
  constexpr uint8_t kNeighbours = 4;
  constexpr uint8_t kFlooding = 3;
  constexpr uint8_t kDevices = kNeighbours + kFlooding;
  constexpr uint64_t kSecond = kReplayFrameRate;  // of frames
  const TempWorkingDir directory;
  const Clip clip = MakeSmallClip();
  const CameraFleet healthy(clip, kNeighbours);
  const std::vector<std::string> parameter_sets = GetParam().payloads(clip);
  std::vector<std::unique_ptr<FaultyPort>> ports;
  std::vector<std::unique_ptr<sim::Camera>> flooding;
  std::string elements;
  for (uint8_t device = kNeighbours + 1; device <= kDevices; ++device) {
    ports.push_back(std::make_unique<FaultyPort>(Misdeed::kFlood, [&] {
      return std::make_unique<KeyPicturesBehindParameterSets>(clip, parameter_sets,
                                                              GetParam().packing);
    }));
    flooding.push_back(
        std::make_unique<sim::Camera>(ReplayCameraOptions(device, ports.back()->port())));
    elements += CameraElement(device, flooding.back()->http_port());
  }

  WriteFile(kSavedFile, DevicesDocument(healthy.Elements(1, kNeighbours)));
  AuditedPlugin plugin(clip);
  ASSERT_TRUE(WaitUntil([&] { return plugin.AllSteady(kNeighbours); }));
  plugin.Configure(DevicesDocument(elements));
  for (uint8_t device = kNeighbours + 1; device <= kDevices; ++device) {
    ASSERT_TRUE(WaitUntil([&] { return plugin.Tally(device).faults.damaged > 10'000; }));
  }

  // A second of frames, three more, and another second, each with its own waits, lags and largest
  // frames. A neighbour that falls behind its camera comes later in the last second than in the
  // first, even at its best.
  using Tallies = std::array<FrameTally, kDevices + 1>;
  const auto tallies = [&] {
    Tallies all;
    for (uint8_t device = 1; device <= kDevices; ++device) all[device] = plugin.Tally(device);
    return all;
  };
  const Tallies before = tallies();
  std::vector<Tallies> spans;
  for (const uint64_t frames : {kSecond, 3 * kSecond, kSecond}) {
    plugin.ForgetGaps();
    EXPECT_TRUE(plugin.AwaitFrames(1, kNeighbours, frames));
    spans.push_back(tallies());
  }
  for (uint8_t device = 1; device <= kNeighbours; ++device) {
    SCOPED_TRACE(static_cast<int>(device));
    EXPECT_EQ(spans.back()[device].faults, before[device].faults);
    EXPECT_LT(spans.back()[device].least_lag - spans.front()[device].least_lag,
              std::chrono::milliseconds(250));
    for (const Tallies& span : spans) {
      EXPECT_LT(span[device].longest_wait, std::chrono::milliseconds(250));
    }
  }
  for (uint8_t device = kNeighbours + 1; device <= kDevices; ++device) {
    for (const Tallies& span : spans) {
      EXPECT_LE(span[device].largest, GetParam().largest_frame) << static_cast<int>(device);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CamerasOfLargeParameterSets,
    testing::Values(ParameterSetCase{"ManyLargePps", ManyLargePps, 0x10000 + 4 + 3},
                    ParameterSetCase{"ManyLargePpsThenAggregates", ManyLargePps, 0x10000 + 4 + 3,
                                     Packing::kAggregated},
                    ParameterSetCase{"ManyLargePpsThenAByteStreamInFragments", ManyLargePps,
                                     0x10000 + 4 + 3, Packing::kByteStreamInFragments},
                    ParameterSetCase{"ALargeSps", LargeSps, 4096}),
    [](const auto& each) { return each.param.name; });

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
