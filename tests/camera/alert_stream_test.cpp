#include "camera/streams/alert_stream.h"

#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <vector>

#include "camera/streams/event_records.h"
#include "support/loopback.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

// Tag, separator and a length of three digits come to 11 bytes.
std::string Record(const std::string& body) {
  return "DOOFTEN " + std::to_string(1000 + 11 + body.size()).substr(1) + body;
}

std::string MaskRecord(int mask, const std::string& time = "1700000000") {
  return Record("\ndts=" + time + "\ntype=di\ninfo=currmask=" + std::to_string(mask) + "\r\n");
}

// Offers `data` in reads of `piece` bytes, keeping what is not used up as the stream does.
std::vector<InputRecord> ParseInPieces(std::string_view data, size_t piece) {
  std::vector<InputRecord> records;
  std::string held;
  for (size_t offset = 0; offset < data.size(); offset += piece) {
    held += data.substr(offset, piece);
    held.erase(0, ParseEventRecords(held, [&](const auto& record) { records.push_back(record); }));
  }
  return records;
}

TEST(EventRecords, SayTheSameWhereverTheReadsCutThem) {
  const SteppedClock clock(SteppedClock::kFrozen);
  const std::string good = MaskRecord(5);
  const InputRecord five{5, 1700000000};
  const struct {
    const char* what;
    std::string data;
    std::vector<InputRecord> expected;
  } cases[] = {
      {"two in a row", good + MaskRecord(0, "7"), {five, {0, 7}}},
      {"after junk that looks like a tag", "DOOFDOOFTE" + good, {five}},
      {"with junk between", good + "\r\n" + good + "12345678999" + good, {five, five, five}},
      {"a blank time", MaskRecord(1, ""), {{1, UnixSeconds()}}},
      {"no time", Record("di currmask=3\r\n"), {{3}}},
      {"a time that ends with the record",
       Record("di currmask=3 dts=42") + "99" + good,
       {{3, 42}, five}},
      {"digits in the last two bytes", Record("di currmask=123"), {{1}}},
      {"a mask that is only the last two bytes", Record("di currmask=1"), {{0}}},
      {"no mask", Record("type=keepalive\r\n") + Record("type=di\r\n") + good, {five}},
      {"a mask of something else", Record("type=do currmask=1 di\r\n"), {}},
      {"lengths that lead nowhere", "DOOFTEN 0 DOOFTEN -40 DOOFTEN 9 DOOFTEN x" + good, {five}},
      {"numbers beyond any type", Record("di currmask=99999999999999999999\r\n"), {{INT32_MAX}}},
  };
  for (const auto& [what, data, expected] : cases) {
    for (size_t piece = 1; piece <= data.size(); ++piece) {
      ASSERT_EQ(ParseInPieces(data, piece), expected) << what << ", in reads of " << piece;
    }
  }
}

TEST(EventRecords, OnlyWhatMayBecomeARecordIsKept) {
  const auto used = [](std::string_view data) { return ParseEventRecords(data, [](auto&) {}); };
  EXPECT_EQ(used("nothing of interest"), 19U);
  EXPECT_EQ(used("junkDOOF"), 4U);
  EXPECT_EQ(used("junkDOOFTEN 50 and half a body"), 4U);
}

class AlertStream : public testing::Test {
 protected:
  AlertStream() {
    stream_.SetHost(kLoopback);
    stream_.SetPort(listener_.port());
    stream_.SetEnabled(true);
  }

  bool RunUntil(const std::function<bool()>& done) {
    return RunPassesUntil([&](FdSets& sets) { return stream_.PrepareFdSets(sets); },
                          [&](const FdSets& ready) { stream_.ProcessFdSets(ready); }, done);
  }

  // One pass in which nothing is ready. True when the stream had a connection to wait on.
  bool IdlePass() {
    FdSets sets;
    const bool open = stream_.PrepareFdSets(sets) >= 0;
    stream_.ProcessFdSets({});
    return open;
  }

  void Accept() {
    camera_.Reset();
    ASSERT_TRUE(RunUntil([&] { return camera_ || (camera_ = listener_.Accept()); }));
  }

  void Send(const std::string& records, size_t count = 1) {
    seen_.clear();
    SendAll(camera_.get(), records);
    ASSERT_TRUE(RunUntil([&] { return seen_.size() == count; }));
  }

  void ExpectToWaitForTheInterval() {
    clock_.Step(299s);
    EXPECT_FALSE(IdlePass());
    clock_.Step(1s);
    EXPECT_TRUE(IdlePass());
  }

  // Input 0 first.
  std::string States() const {
    std::string states;
    for (int input = 0; input < 4; ++input) states += stream_.GetInputState(input) ? '1' : '0';
    return states;
  }

  SteppedClock clock_{SteppedClock::kFrozen};
  RecordingHost host_;
  Listener listener_;
  UniqueFd camera_;
  std::vector<std::string> seen_;
  CAlertStream stream_{[this] { seen_.push_back(States()); }};
};

TEST_F(AlertStream, ShowsItsOwnerEveryRecordOfOneRead) {
  Accept();
  EXPECT_FALSE(stream_.HasNewData());
  const std::string cut = MaskRecord(8, "1700000009");
  Send(MaskRecord(5) + MaskRecord(0) + MaskRecord(15) + MaskRecord(17) + MaskRecord(-1) +
           cut.substr(0, 4),
       5);
  EXPECT_THAT(seen_, ElementsAre("1010", "0000", "1111", "0000", "0000"));

  Send(cut.substr(4));
  EXPECT_TRUE(stream_.HasNewData());
  EXPECT_EQ(stream_.GetEventTime(), 1700000009);
  stream_.ClearNewData();
  EXPECT_FALSE(stream_.HasNewData());
  EXPECT_EQ(stream_.GetEventTime(), 0);
  EXPECT_EQ(States(), "0001");
  EXPECT_THAT(host_.log, IsEmpty());
}

TEST_F(AlertStream, ReconnectsAtOnceAfterTwoMinutesOfSilence) {
  Accept();
  clock_.Step(100s);
  Send(MaskRecord(2) + "DOOFTEN 500 half a record, which the next connection must not go on with");
  clock_.Step(120s);
  IdlePass();
  EXPECT_THAT(host_.log, IsEmpty());

  clock_.Step(1s);
  IdlePass();
  EXPECT_THAT(host_.log, ElementsAre(LogLine{LogLevel::kInfo, "127.0.0.1: EventNotify Timeout"}));
  Accept();
  EXPECT_EQ(States(), "0100");
  Send(MaskRecord(1));
}

TEST_F(AlertStream, WaitsForTheIntervalAfterAFailure) {
  const std::string closed = "127.0.0.1 Recv() - alertstream receive socket closed by peer.\n";
  const std::string reset = "127.0.0.1 Recv() - alertstream config socket received error 104.\n";
  const std::pair<std::function<void()>, std::string> failures[] = {
      {[&] { camera_.Reset(); }, closed},
      {[&] { ResetConnection(camera_); }, reset},
      {[&] { SendAll(camera_.get(), "DOOFTEN 70000" + std::string(65600, ' ')); }, closed},
  };
  for (const auto& [fail, line] : failures) {
    Accept();
    host_.Clear();
    fail();
    ASSERT_TRUE(RunUntil([&] { return !host_.log.empty(); }));
    EXPECT_THAT(host_.log, ElementsAre(LogLine{LogLevel::kError, line}));
    ExpectToWaitForTheInterval();
  }

  // Switching it off is no failure, and switching it on again does not wait.
  stream_.SetEnabled(false);
  EXPECT_FALSE(IdlePass());
  stream_.SetEnabled(true);
  EXPECT_TRUE(IdlePass());
}

TEST_F(AlertStream, DoesNotResolveABadNameInEveryPass) {
  stream_.SetHost("::1");  // no IPv4 address, and known to be none without a look-up
  IdlePass();
  IdlePass();
  EXPECT_EQ(host_.CountLogged("getaddrinfo"), 1U);
  stream_.SetHost(kLoopback);
  ExpectToWaitForTheInterval();
}

}  // namespace
}  // namespace tolvik::test
