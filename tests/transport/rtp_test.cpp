// From packets to units and their times, and back, without a socket.
#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "support/scripted_rtsp_peer.h"
#include "support/stepped_clock.h"
#include "transport/player.h"

namespace tolvik::test {
namespace {

using namespace transport;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using Strings = std::vector<std::string>;

// `parameters` is the value of an fmtp line.
PayloadFormat Format(const std::string& codec, const std::string& parameters = "") {
  const std::string text = "m=video 0 RTP/AVP 96\na=rtpmap:96 " + codec + "/90000\na=fmtp:96 ";
  return ParseSessionDescription(text + parameters).value().tracks.at(0).formats.at(0);
}

struct Receiver {
  explicit Receiver(const PayloadFormat& format, Delivery delivery = Delivery::kInOrder,
                    size_t buffer_size = 1 << 20)
      : source(format, CreateDepacketiser(format, {2048, 1536}), delivery),
        reader(source, buffer_size) {}

  void Push(const RtpHeader& header, std::string_view payload) { PushBytes(Rtp(header, payload)); }
  void PushBytes(std::string_view packet) { source.Receive(AsBytes(packet), MonotonicNow()); }
  void Wait() { source.order().GiveUpWaiting(MonotonicNow() + 1s); }

  RtpSource source;
  Reader reader;
};

std::string Be16(size_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value)}; }

TEST(RtpPacket, StripsCsrcsExtensionAndPaddingAndRefusesWhatDoesNotAddUp) {
  const std::string fixed = Rtp({}, "").substr(1);
  const auto payload_of = [](const std::string& bytes) -> std::string {
    const auto packet = ParseRtpPacket(AsBytes(bytes));
    return packet ? std::string(AsText(packet->payload)) : "refused";
  };
  EXPECT_EQ(payload_of("\xB2" + fixed + "csr1csr2" + "id\0\1extn"s + "data" + "\0\0\3"s), "data");
  for (const std::string& bad :
       {"\x40" + fixed + "version 1", "\x81" + fixed + "abc", "\x90" + fixed + "id\0\2extn"s,
        "\xA0" + fixed + "a\3", "\xA0" + fixed, "\x80" + fixed.substr(0, 10),
        RtcpSenderReport(0, 0)}) {
    EXPECT_EQ(payload_of(bad), "refused") << ToHex(bad);
  }
}

TEST(Depacketisers, TakeTheUnitsOutOfOddPackets) {
  // Octal escapes: 174 is FU-A and 170 STAP-A; 142 is the FU and 140 the AP of H.265.
  const struct {
    PayloadFormat format;
    Strings payloads;
    Strings units;
  } cases[] = {
      {Format("H264"), {"\174\305both bits"}, {"\145both bits"}},
      {Format("H264"), {"\174\205", "\174\5a", "", "\174\5", "\174\105"}, {"\145a"}},
      {Format("H264"), {"\174\105no start", "\174\205no end", "\101x", "\174\105y"}, {"\101x"}},
      {Format("H264"), {"\174\205a", "\174", "\174\105b", "\171interleaved"}, {}},
      {Format("H264"), {"\0\0\0\1\145a\0\0\0\1\145b"s}, {"\0\0\0\1\145a\0\0\0\1\145b"s}},
      {Format("H264"), {"\170\0\2ga\0\0\0\1h\0\11short"s}, {"ga", "h"}},
      {Format("H265"),
       {"\142\1\323both", "\143\11\223a", "\143\11\123b", "\2"},
       {"\46\1both", "\47\11ab"}},
      {Format("H265"),
       {"\140\1\0\3@\1v\0\3B\1s"s, "\2\1one", "\144\1paci"},
       {"@\1v", "B\1s", "\2\1one"}},
      {Format("H265", "sprop-max-don-diff=2"),
       {"\2\1##one", "\140\1##\0\1a#\0\1b"s, "\142\1\223##c", "\142\1\123d"},
       {"\2\1one", "a", "b", "\46\1cd"}},
      {Format("MPEG4-GENERIC", "mode=AAC-hbr"), {"\0\60\0\20\0\10\0\40abcde"s}, {"ab", "c"}},
      {Format("MPEG4-GENERIC",
              "SizeLength=6;indexLength=2;indexDeltaLength=1;CTSDeltaLength=3;"
              "auxiliaryDataSizeLength=8"),
       {"\0\24\10\2\360\4#abc"s},
       {"ab", "c"}},
      {Format("MPEG4-GENERIC", "mode=generic;config=1588"),
       {"ab", "", "\0\20c"s},
       {"ab", "\0\20c"s}},
      {Format("MPEG4-GENERIC", "indexLength=3"), {"\0\3\340ab"s, "\0\3"s}, {"ab"}},
      {Format("G726-32"), {"ab", "", "c"}, {"ab", "c"}},
  };
  for (const auto& [format, payloads, units] : cases) {
    Receiver receiver(format);
    uint16_t sequence = 0;
    for (const std::string& payload : payloads) receiver.Push({.sequence = sequence++}, payload);
    EXPECT_EQ(receiver.reader.units, units) << format.codec << " " << ToHex(payloads[0]);
  }
  EXPECT_FALSE(CreateDepacketiser(Format("MPEG4-GENERIC", "sizelength=33")));
}

TEST(Depacketisers, Mpeg4UnitsEndWithTheMarkerOrTheTimeStamp) {
  const std::string headers = "\0\0\1\xB0"s;
  const std::string picture = "\0\0\1\xB6"s;
  Receiver receiver(Format("MP4V-ES"));
  receiver.Push({0, 0}, headers);
  receiver.Push({1, 0}, picture + "no marker");
  receiver.Push({2, 10, true}, picture + "second");
  receiver.Push({3, 20}, headers);
  receiver.Push({5, 20, true}, picture + "lost a header");
  // Some servers mark the first packet of a session, and send the rest under the same time stamp.
  receiver.Push({6, 30, true}, headers + picture + "marked");
  receiver.Push({7, 30}, " early");
  receiver.Push({8, 30, true}, " and late");
  receiver.Push({9, 40, true}, headers + picture + "alone");
  receiver.Push({10, 50, true}, picture + "alone too");
  receiver.Push({11, 50}, "continues nothing");
  receiver.Push({12, 60}, "of a frame whose start was not sent");
  receiver.Push({13, 60, true}, picture + "whole");
  receiver.Push({14, 70, true}, headers + picture + "not known to be whole yet");
  EXPECT_THAT(receiver.reader.units,
              ElementsAre(headers + picture + "no marker", picture + "second",
                          headers + picture + "marked early and late", headers + picture + "alone",
                          picture + "alone too", picture + "whole"));
}

// RFC 6416 asks for packets that begin at a start code, but some servers cut one in two.
TEST(Depacketisers, Mpeg4UnitsMayBeginWithAStartCodeThatPacketsShare) {
  const std::string picture = "\0\0\1\xB6"s;
  const std::string its_end = picture.substr(2);
  Receiver receiver(Format("MP4V-ES"));
  receiver.Push({0, 0}, "\0\0"s);
  receiver.Push({1, 0, true}, its_end + "cut once");
  receiver.Push({2, 10}, "\0"s);
  receiver.Push({3, 10}, "\0"s);
  receiver.Push({4, 10, true}, its_end + "cut twice");
  receiver.Push({5, 20}, "\0\0"s);
  receiver.Push({6, 20}, "\0\2no start code"s);
  receiver.Push({7, 20, true}, picture + "after it");
  receiver.Push({8, 30, true}, "\0\0"s);
  receiver.Push({9, 40}, "\0\0"s);  // and then the next picture
  receiver.Push({10, 50, true}, picture + "whole");
  EXPECT_THAT(receiver.reader.units, ElementsAre(picture + "cut once", picture + "cut twice",
                                                 picture + "after it", picture + "whole"));
}

// The payload header of a JPEG packet; the size is in blocks of eight pixels.
std::string JpegHeader(size_t offset, int type, int quality, int width = 22, int height = 18) {
  return Be16(offset >> 16) + Be16(offset) + Be16(type << 8 | quality) + Be16(width << 8 | height);
}

TEST(Depacketisers, JpegImagesNeedTheirTablesAndEveryByte) {
  const std::string tables = std::string(64, 'L') + std::string(128, 'C');
  Receiver receiver(Format("JPEG"));
  receiver.Push({0, 0, true}, JpegHeader(0, 0, 200) + "\0\0\0\0"s + "tables not yet known");
  receiver.Push({1, 1, true}, JpegHeader(0, 0, 200) + "\0\2\0\xC0"s + tables + "scan");
  receiver.Push({2, 2}, JpegHeader(0, 0, 200) + "\0\0\0\0"s + "scan\xFF");
  receiver.Push({3, 2, true}, JpegHeader(5, 0, 200) + "\xD9");
  receiver.Push({4, 3, true}, JpegHeader(0, 0, 255) + "\0\0\0\0"s + "tables are due each time");
  receiver.Push({5, 4, true}, JpegHeader(0, 3, 50) + "unknown type");
  receiver.Push({6, 5}, JpegHeader(0, 1, 50) + "a gap");
  receiver.Push({7, 5, true}, JpegHeader(6, 1, 50) + "follows");
  receiver.Push({8, 6, true}, JpegHeader(0, 1, 50, 0, 0) + "large");

  const Strings& images = receiver.reader.units;
  ASSERT_EQ(images.size(), 3U);
  EXPECT_THAT(images[0], testing::StartsWith("\xFF\xD8\xFF\xE0\0\x10JFIF\0"s));
  EXPECT_THAT(images[0], testing::HasSubstr("\xFF\xDB\0\x83\x11"s + tables.substr(64)));
  EXPECT_THAT(images[0], testing::EndsWith("scan\xFF\xD9"));
  EXPECT_EQ(images[1], images[0]);
  EXPECT_THAT(images[2], testing::HasSubstr("\xFF\xC0\0\x11\x08"s + Be16(1536) + Be16(2048)));
}

struct Packetised {
  std::string unit;  // as it must come out; of a JPEG image, the end
  Strings payloads;
};

Packetised Packetise(const std::string& codec, const std::string& data) {
  constexpr size_t kFragmentSize = 20;
  const std::string prefix = codec == "H264" ? "\145" : codec == "H265" ? "\46\1" : "";
  const std::string body = codec == "MP4V-ES" ? "\0\0\1\xB6"s + data : data;
  Packetised result{prefix + body};
  if (codec == "JPEG") result.unit = "\0\x3F\0"s + body + "\xFF\xD9";
  for (size_t at = 0; at < body.size(); at += kFragmentSize) {
    const int bits = (at == 0 ? 0x80 : 0) | (at + kFragmentSize >= body.size() ? 0x40 : 0);
    std::string header;
    if (codec == "H264") header = Be16(0x7C05 | bits);
    if (codec == "H265") header = "\142" + Be16(0x0113 | bits);
    if (codec == "JPEG") header = JpegHeader(at, 1, 50);
    if (codec == "MPEG4-GENERIC") header = Be16(16) + Be16(body.size() << 3);
    result.payloads.push_back(header + body.substr(at, kFragmentSize));
  }
  return result;
}

class BadNetwork : public testing::TestWithParam<const char*> {};

TEST_P(BadNetwork, DeliversExactlyTheUnitsThatLostNothing) {
  const std::string codec = GetParam();
  std::mt19937 random(7);
  Strings whole_units;
  std::vector<std::pair<size_t, std::string>> in_flight;  // by the time of arrival
  uint16_t sequence = 65'000;

  for (uint32_t n = 0; n < 600; ++n) {
    std::string data(1 + random() % 100, ' ');
    std::generate(data.begin(), data.end(), [&] { return 'a' + random() % 26; });
    const Packetised sent = Packetise(codec, data);
    bool whole = true;
    for (const std::string& payload : sent.payloads) {
      const bool last = &payload == &sent.payloads.back();
      const std::string packet = Rtp({sequence++, 0xFFFF0000 + 3600 * n, last}, payload);
      const size_t departure = static_cast<uint16_t>(sequence - 65'000);
      const int copies = n == 0 ? 1 : random() % 10 == 0 ? 0 : random() % 10 == 0 ? 2 : 1;
      whole = whole && copies > 0;
      for (int i = 0; i < copies; ++i) {
        in_flight.emplace_back(n == 0 ? departure : departure + random() % 30, packet);
      }
    }
    if (whole) whole_units.push_back(sent.unit);
  }
  std::stable_sort(in_flight.begin(), in_flight.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  Receiver patient(Format(codec, "mode=AAC-hbr"), Delivery::kAnyOrder);
  Receiver hasty(Format(codec, "mode=AAC-hbr"), Delivery::kInOrder);
  for (const auto& [time, packet] : in_flight) {
    patient.PushBytes(packet);
    hasty.PushBytes(packet);
  }
  patient.Wait();

  const auto is = [&](const std::string& received, const std::string& unit) {
    return codec == "JPEG" ? received.ends_with(unit) : received == unit;
  };
  const Strings& received = patient.reader.units;
  EXPECT_TRUE(
      std::equal(received.begin(), received.end(), whole_units.begin(), whole_units.end(), is))
      << received.size() << " of " << whole_units.size();
  for (const std::string& unit : hasty.reader.units) {
    EXPECT_THAT(received, testing::Contains(unit));
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BadNetwork,
                         testing::Values("H264", "H265", "JPEG", "MP4V-ES", "MPEG4-GENERIC"));

TEST(RtpSource, FollowsASenderThatStartsOverButNotAStrayPacket) {
  Receiver receiver(Format("PCMU"), Delivery::kAnyOrder);
  receiver.Push({100}, "a");
  receiver.Push({30'000}, "stray");
  receiver.Push({.sequence = 101, .payload_type = 13}, "comfort noise");
  receiver.Push({102}, "b");
  receiver.Push({104}, "kept");
  receiver.Push({50'000}, "not yet believed");
  receiver.Push({50'001}, "c");
  receiver.Push({.sequence = 49'990, .ssrc = 9}, "d");
  EXPECT_THAT(receiver.reader.units, ElementsAre("a", "b", "kept", "c", "d"));
}

TEST(RtpSource, CutsWhatDoesNotFitAndDiscardsWhatNobodyAsksFor) {
  Receiver receiver(Format("H264"), Delivery::kInOrder, 4);
  receiver.Push({0}, "\174\205abcde");
  receiver.Push({1}, "\174\105fg");
  ASSERT_THAT(receiver.reader.units, ElementsAre("\145abc"));
  EXPECT_EQ(receiver.reader.frames[0].truncated_bytes, 4U);

  receiver.Push({2}, "\174\205begun in one buffer");
  receiver.source.stopGettingFrames();
  const Reader second(receiver.source);
  receiver.Push({3}, "\174\105and ended in another");
  receiver.source.stopGettingFrames();
  receiver.Push({4}, "\101unread");
  const Reader third(receiver.source);
  const std::string fragment(60'000, 'x');
  uint16_t sequence = 5;
  receiver.Push({sequence++}, "\174\205");
  for (size_t size = 0; size <= RtpSource::kMaxUnitSize; size += fragment.size()) {
    receiver.Push({sequence++}, "\174\5" + fragment);
  }
  receiver.Push({sequence++}, "\174\105");
  receiver.Push({sequence++}, "\101next");
  EXPECT_THAT(second.units, IsEmpty());
  EXPECT_THAT(third.units, ElementsAre("\101next"));
}

// A reader that is still busy with a unit holds its source, which keeps what comes meanwhile for
// the next requests, in order: the rest of an aggregate, packets that its transport had already
// read, and a unit that begins among them and ends after the hold.
TEST(RtpSource, KeepsWhatComesWhileItsReaderHoldsIt) {
  Receiver receiver(Format("H264", "packetization-mode=1"));
  receiver.reader.on_frame = [&] {
    if (receiver.reader.units.back() != "\x65held") return;
    receiver.source.stopGettingFrames();
    receiver.source.Hold();
  };
  std::string aggregate = "\x18";  // STAP-A, RFC 6184 section 5.7.1
  for (const std::string unit : {"\x65held",
                                 "\x41"
                                 "b",
                                 "\x41"
                                 "c"}) {
    aggregate += Be16(unit.size()) + unit;
  }
  receiver.Push({0}, aggregate);
  receiver.Push({1},
                "\x41"
                "d");
  receiver.Push({2},
                "\x7C\x81"
                "e1");  // the first of a FU-A
  EXPECT_TRUE(receiver.source.held());
  EXPECT_THAT(receiver.reader.units, ElementsAre("\x65held"));

  const Reader after(receiver.source);
  EXPECT_FALSE(receiver.source.held());
  receiver.Push({3},
                "\x7C\x41"
                "e2");
  receiver.Push({4},
                "\x41"
                "f");
  EXPECT_THAT(after.units, ElementsAre("\x41"
                                       "b",
                                       "\x41"
                                       "c",
                                       "\x41"
                                       "d",
                                       "\x61"
                                       "e1e2",
                                       "\x41"
                                       "f"));
}

TEST(PresentationTimes, RunOnOurClockUntilASenderReportGivesTheCameras) {
  SteppedClock clock(SteppedClock::kFrozen);
  FdSetTaskScheduler scheduler;
  Receiver receiver(Format("H264"));
  TransportRTCPInstance rtcp(scheduler, receiver.source, [](ByteView) {});
  const auto report = [&](const std::string& bytes) { rtcp.injectReport(AsBytes(bytes), {}); };
  uint16_t sequence = 0;
  const auto time_of = [&](uint32_t timestamp) {
    receiver.Push({sequence++, timestamp}, "\101");
    return receiver.reader.frames.back().presentation_time;
  };

  const WallTime start = WallNow();
  const uint32_t before_wrap = -9000;
  EXPECT_EQ(time_of(before_wrap), start);
  clock.Step(5s);
  EXPECT_EQ(time_of(9000), start + 200ms);
  report(RtcpSenderReport(0, 1).substr(0, 16));
  report("\x80\xC8\xFF\xFF junk that claims to be long");
  EXPECT_EQ(time_of(0), start + 100ms) << "a picture that is shown earlier";

  const int64_t after_2036 = 2'200'000'000;
  report("\x80\xC9\0\1ssrc"s + RtcpSenderReport(90'000, after_2036));
  EXPECT_EQ(time_of(0), start + 100ms) << "more of the same picture";
  EXPECT_FALSE(receiver.source.hasBeenSynchronizedUsingRTCP());
  const WallTime synchronised = time_of(45'000);
  EXPECT_EQ(synchronised, WallTime(std::chrono::seconds(after_2036) - 500ms));
  EXPECT_TRUE(receiver.source.hasBeenSynchronizedUsingRTCP());
  EXPECT_DOUBLE_EQ(receiver.source.NormalPlayTime(synchronised), 0.6);

  // A day without another report, over two wraps.
  WallTime latest;
  for (uint32_t hours = 1; hours <= 24; ++hours) latest = time_of(45'000 + hours * 324'000'000);
  EXPECT_EQ(latest, synchronised + 24h);
}

TEST(PresentationTimes, OfSeveralAacUnitsInAPacketAreAFrameApart) {
  PayloadFormat format = Format("MPEG4-GENERIC", "mode=AAC-hbr");
  format.clock_rate = 16'000;
  Receiver receiver(format);
  receiver.Push({}, "\0\40\0\10\0\10ab"s);
  const auto& frames = receiver.reader.frames;
  EXPECT_EQ(frames.at(1).presentation_time - frames.at(0).presentation_time, 64ms);
}

TEST(ReceiverReports, TellLossJitterAndTheLastSenderReport) {
  SteppedClock clock(SteppedClock::kFrozen);
  FdSetTaskScheduler scheduler;
  Receiver receiver(Format("PCMU"));
  Strings sent;
  TransportRTCPInstance rtcp(scheduler, receiver.source,
                             [&](ByteView packet) { sent.emplace_back(AsText(packet)); });
  const auto wait = [&](std::chrono::seconds time) {
    clock.Step(time);
    scheduler.perform({});
  };
  rtcp.Start();
  receiver.Push({65'535, 0}, "a");
  receiver.Push({0, 0}, "b");
  receiver.Push({2, 1600}, "c");
  rtcp.injectReport(AsBytes(RtcpSenderReport(0, 0)), MonotonicNow());
  wait(4s);
  EXPECT_THAT(sent, IsEmpty());
  wait(2s);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(ToHex(sent[0].substr(0, 4)), "81c90007");
  // The source; a quarter lost, one in all; one wrap and number 2; jitter 100; 1970; six seconds.
  EXPECT_EQ(ToHex(sent[0].substr(8, 24)),
            "11223344"
            "40000001"
            "00010002"
            "00000064"
            "7e800000"
            "00060000");
  const std::string description = sent[0].substr(32);
  EXPECT_EQ(description.substr(0, 4), "\x81\xCA" + Be16(description.size() / 4 - 1));

  wait(6s);
  EXPECT_EQ(ToHex(sent.at(1).substr(0, 4)), "80c90001") << "nothing came meanwhile";
  rtcp.SetSendsReceiverReports(false);
  wait(6s);
  EXPECT_EQ(sent.size(), 2U);
}

TEST(MediaSink, PacesFramesAndMarksTheEndOfAPause) {
  SteppedClock clock(SteppedClock::kFrozen);
  FdSetTaskScheduler scheduler;
  std::vector<RtpPacket> sent;
  std::string samples;
  auto sink = std::make_unique<MediaSink>(scheduler, 8, 8000, [&](ByteView bytes) {
    sent.push_back(ParseRtpPacket(bytes).value());
    samples += AsText(sent.back().payload);
  });
  const auto sent_after = [&](std::chrono::milliseconds time) {
    clock.Step(time);
    scheduler.perform({});
    return sent.size();
  };

  const auto source = std::make_shared<QueuedAudio>();
  for (const char c : {'a', 'b', 'c', 'd'}) source->Push(std::string(160, c));
  ASSERT_TRUE(sink->startPlaying(source, [&] { sink.reset(); }));
  EXPECT_EQ(sent_after(0ms), 1U);
  EXPECT_EQ(sent_after(19ms), 1U);
  EXPECT_EQ(sent_after(21ms), 3U) << "a late step catches up";
  EXPECT_EQ(sent_after(40ms), 4U);
  EXPECT_EQ(sent_after(1000ms), 4U);
  source->Push(std::string(2000, 'e'));

  Strings headers;
  for (const RtpPacket& packet : sent) {
    headers.push_back(std::to_string(static_cast<uint16_t>(packet.sequence - sent[0].sequence)) +
                      "@" + std::to_string(packet.timestamp - sent[0].timestamp) +
                      (packet.marker ? "M" : ""));
  }
  EXPECT_THAT(headers, ElementsAre("0@0M", "1@160", "2@320", "3@480", "4@8640M", "5@10040"));
  EXPECT_EQ(samples.substr(639), "d" + std::string(2000, 'e'));

  sent_after(20ms);
  source->End();
  sent_after(0ms);
  EXPECT_FALSE(sink);
}

TEST(Scheduler, AHandlerMayDestroyAnyHandle) {
  FdSetTaskScheduler scheduler;
  std::string calls;
  std::optional<EventTrigger> first;
  std::optional<Timer> second;
  std::optional<EventTrigger> added;
  first.emplace(scheduler, [&, label = std::string(100, '1')] {
    first.reset();
    second.reset();
    added.emplace(scheduler, [&] { calls += 'a'; }).triggerEvent();
    calls += label[0];
  });
  second.emplace(scheduler, [&] { calls += '2'; }).Start(0s);
  EventTrigger third = scheduler.createEventTrigger([&] { calls += '3'; });
  for (EventTrigger* trigger : {&*first, &third, &third}) trigger->triggerEvent();

  for (int step = 0; step < 3; ++step) {
    FdSets sets;
    EXPECT_EQ(scheduler.fdset(sets), -1);
    scheduler.perform(sets);
    calls += '|';
  }
  EXPECT_EQ(calls, "13|a||");
}

}  // namespace
}  // namespace tolvik::test
