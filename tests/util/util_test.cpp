/*
 * Pins down edge cases of the utility library: Base64 coding, calendar arithmetic, number parsing,
 * the millisecond tick counter, descriptor sets and the message queue. Most tests run a table of
 * inputs through one function and compare the result with a value worked out by hand. The clock,
 * descriptor and queue tests depend on the order of their steps, since each step sets up the state
 * that the next one checks.
 */
#include <gmock/gmock.h>
#include <sys/socket.h>

#include <climits>
#include <future>

#include "support/loopback.h"
#include "support/stepped_clock.h"
#include "util/base64.h"
#include "util/calendar.h"
#include "util/message_queue.h"
#include "util/numbers.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;

TEST(Base64, AgreesWithTheVectorsOfRfc4648) {
  // The last row reaches the two symbols at the end of the alphabet: FB FF BF splits into the
  // six-bit values 62, 63, 62, 63.
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"\xFB\xFF\xBF", "+/+/"}};
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Base64Encode(AsBytes(plain)), encoded);
    EXPECT_EQ(AsText(Base64Decode(encoded)), plain);
  }
}

TEST(Base64, WritesExactlyWhatItAsksForAtAnyLineLength) {
  const std::vector<uint8_t> source(100, 0x5A);
  // A hundred bytes make 34 groups of four, 136 characters, so the range takes in lengths that
  // split a group and lengths beyond the whole text.
  for (uint32_t line = 0; line < 140; ++line) {
    // With no output buffer the call only reports the size it needs.
    const size_t needed = Base64EncodeCore(source, {}, line);
    // The extra '#' is a sentinel: it must still stand behind the padding afterwards, which also
    // shows that no line break follows the last group.
    std::string text(needed + 1, '#');
    Base64Error error{};
    EXPECT_EQ(Base64EncodeCore(source, std::span(text).first(needed - 1), line, &error), 0);
    EXPECT_EQ(error, Base64Error::kBufferTooSmall);
    EXPECT_EQ(Base64EncodeCore(source, std::span(text).first(needed), line), needed);
    EXPECT_THAT(text, testing::EndsWith("==#")) << line;
    EXPECT_EQ(Base64Decode(text), source) << line;
  }
}

TEST(Base64, LineModeChoosesTheLineLength) {
  const std::vector<uint8_t> source(100);
  // The third value is where the first break falls, and so the line length in effect. Mode 0 takes
  // the given length, or 64 for -1; the other modes ignore the 8.
  const std::tuple<unsigned, int, size_t> cases[] = {
      {0, 8, 8}, {0, -1, 64}, {2, 8, 64}, {0x13, 8, 76}, {1, 8, std::string::npos}};
  for (const auto& [mode, length, first_break] : cases) {
    std::string text(400, ' ');
    Base64EncodeWithLineMode(source, text, mode, length);
    EXPECT_EQ(text.find("\r\n"), first_break) << mode;
  }
}

TEST(Base64, DecoderSkipsOrStopsAsTheFlagsSay) {
  // Line breaks pass even with both flags set, as the second case shows.
  constexpr unsigned kStrict = kBase64StopOnBlank | kBase64StopOnUnknown;
  const struct {
    std::string_view text;
    unsigned flags;
    std::string_view decoded;
    // Zero stands for no failure here, so a case that stops at the very first character cannot be
    // written in this table.
    size_t stopped_at = 0;
  } cases[] = {{"Zm 9*v", 0, "foo"},
               {"Zm\r\n9v", kStrict, "foo"},
               {"Zm 9*v", kBase64StopOnBlank, "", 2},
               {"Zm 9*v", kBase64StopOnUnknown, "", 4},
               {"Zg==Zm9v", 0, "f"},
               {"Zm9vYg", 0, "foo"},
               {"Z===", 0, "d"},
               {"Zm9vYg", kBase64UnpaddedEnd, "foob"},
               {"Zm9vYmE", kBase64UnpaddedEnd, "fooba"},
               {"Zm9vYmE=", kBase64UnpaddedEnd, "fooba"},
               {"Zg=", kBase64UnpaddedEnd, "f"},
               {"Zm9vY", kBase64UnpaddedEnd, "foo"}};
  // Without kBase64UnpaddedEnd an incomplete last group is dropped. With it, two characters give
  // one byte and three give two, while a single one holds just six bits and gives none. "Z==="
  // still gives a byte: Z is 25, or 011001, and two zero bits make it 0x64, 'd'.
  for (const auto& c : cases) {
    uint8_t out[16];
    Base64Failure failure;
    EXPECT_EQ(AsText({out, Base64DecodeWithFlags(c.text, out, c.flags, &failure)}), c.decoded);
    EXPECT_EQ(failure.position, c.stopped_at) << c.text;
    EXPECT_EQ(failure.error, c.stopped_at ? Base64Error::kInvalidData : Base64Error::kNone);
  }

  uint8_t small[2];
  // The single decoded byte would fit, yet this function refuses the two-byte buffer, where the
  // core call returns 1.
  EXPECT_EQ(Base64DecodeToBuffer("Zg==", small), 0);
  EXPECT_EQ(Base64DecodeCore("Zg==", small, 0), 1);
  EXPECT_EQ(Base64DecodeCore("Zm9v", small, 0), 0);
}

TEST(Calendar, AgreesWithTheCLibraryAndRefusesWhatIsNoTime) {
  // The step is about 115 days and 17 hours, so date and time of day both shift. The range runs
  // into 2445, past the 32-bit limit of 2038 and the missing leap day of 2100.
  for (std::time_t time = 0; time < 15'000'000'000; time += 9'999'991) {
    ASSERT_EQ(TmToEpochSeconds(*std::gmtime(&time)), time);
  }
  EXPECT_EQ(MakeEpochSeconds(2000, 2, 29, 0, 0, 0), 951782400);

  // Times left out of a row are zero. Since -1 reports failure, the last second of 1969 could not
  // be told from an error.
  const int invalid[][6] = {{2100, 2, 29},       {2023, 2, 29},          {1969, 12, 31},
                            {2020, 13, 1},       {2020, 0, 1},           {2020, 1, 0},
                            {2020, 1, 1, 24},    {2020, 1, 1, -1},       {2020, 1, 1, 0, -1},
                            {2020, 1, 1, 0, 60}, {2020, 1, 1, 0, 0, 60}, {2020, 1, 1, 0, 0, -1}};
  for (const auto& t : invalid) EXPECT_EQ(MakeEpochSeconds(t[0], t[1], t[2], t[3], t[4], t[5]), -1);
  // Adding 1900 to this year, or 1 to this month, would overflow an int.
  EXPECT_EQ(TmToEpochSeconds({.tm_mday = 1, .tm_mon = INT_MAX, .tm_year = INT_MAX}), -1);
}

TEST(Numbers, ConversionsFailWithoutTouchingTheResult) {
  // Any value but zero will do, so that a failed call that clears its result is noticed.
  int64_t number = 7;
  for (const char* bad : {"", "x", "9223372036854775808"}) EXPECT_FALSE(StringToInt64(number, bad));
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(StringToInt64(number, "  42abc") && number == 42);

  uint64_t wide = 0;
  // A minus sign is accepted and wraps, as with strtoull.
  EXPECT_TRUE(StringToUInt64(wide, "-1") && wide == UINT64_MAX);
  double real = 0;
  float single = 0;
  EXPECT_TRUE(StringToDouble(real, "1e40") && real == 1e40);
  EXPECT_FALSE(StringToDouble(real, "1e400"));
  // 1e40 fits a double but exceeds the largest float, about 3.4e38.
  EXPECT_FALSE(StringToFloat(single, "1e40"));
}

TEST(Numbers, DecimalsSaturate) {
  // 4294967297 is 2^32 + 1, which would come out as 1 if it were cut to 32 bits.
  const std::pair<const char*, int> cases[] = {{" +12x", 12},
                                               {"-3.9", -3},
                                               {"+-3", 0},
                                               {"", 0},
                                               {"4294967297", INT_MAX},
                                               {"-99999999999999999999999", INT_MIN}};
  for (const auto& [text, value] : cases) EXPECT_EQ(DecimalOrZero(text), value) << text;
}

TEST(Clock, TicksCompareRightAcrossTheWrap) {
  SteppedClock clock(SteppedClock::kFrozen);
  // Leaves the counter 256 ms short of its wrap.
  clock.Step(std::chrono::milliseconds(0xFFFFFF00 - GetTickCountMs()));
  uint32_t start = GetTickCountMs();
  ASSERT_EQ(start, 0xFFFFFF00);
  // The counter now reads 0xFF, below start, but the unsigned difference is 0x1FF, one short of
  // the limit.
  clock.Step(0x1FFms);
  EXPECT_FALSE(HasElapsedMs(start, 0x200));
  clock.Step(1ms);
  EXPECT_TRUE(HasElapsedMs(start, 0x200));
  // Taking the time also moves start to the present tick, 0x100, for the next interval.
  EXPECT_EQ(TakeElapsedMs(start), 0x200);
  EXPECT_EQ(start, 0x100);
}

TEST(FdSets, SelectWorksFarAboveTheLimitOfAPlainSet) {
  // The result must stay alive: with the low numbers taken, the socket pair lands above the 1024
  // that a plain fd_set holds.
  const auto occupied = OccupyDescriptorsBelow(3000);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const UniqueFd quiet(pair[0]);
  const UniqueFd ready(pair[1]);
  SendAll(quiet.get(), "x");

  FdSets sets;
  // Adding -1 must have no effect, so callers need not check for a closed descriptor.
  for (const int fd : {quiet.get(), ready.get(), -1}) sets.read.Add(fd);
  ASSERT_EQ(sets.Select(ready.get() + 1, 1s), 1);
  EXPECT_TRUE(sets.read.Contains(ready.get()));
  for (const int fd : {quiet.get(), -1, 1'000'000}) EXPECT_FALSE(sets.read.Contains(fd));
}

TEST(MessageQueue, PostingWaitsForRoomUntilTheConsumerIsGone) {
  MessageQueue<int> queue(1);
  queue.Post(1);
  auto second = std::async(std::launch::async, [&] { return queue.Post(2); });
  // The queue holds one message, so the second Post must still be waiting. A slow thread start
  // cannot fail this check.
  EXPECT_EQ(second.wait_for(20ms), std::future_status::timeout);
  EXPECT_EQ(queue.Take(), 1);
  EXPECT_TRUE(second.get());

  auto third = std::async(std::launch::async, [&] { return queue.Post(3); });
  // Whether the third Post is already waiting or comes later, it must return false.
  queue.Abandon();
  EXPECT_FALSE(third.get());
  // Messages queued before Abandon are still handed out; after them Take returns at once with
  // nothing.
  EXPECT_EQ(queue.Take(), 2);
  EXPECT_EQ(queue.Take(), std::nullopt);
}

}  // namespace
}  // namespace tolvik::test
