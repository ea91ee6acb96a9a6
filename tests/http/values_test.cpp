// The parts of the HTTP layer that need no peer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "http/curl/handles.h"
#include "http/delayed_executor.h"
#include "http/endpoint/endpoint.h"
#include "http/endpoint/retry_delay_schedule.h"
#include "http/request_executor.h"
#include "http/tunnel/byte_accumulator.h"
#include "http/tunnel/response_head.h"

namespace tolvik::test {
namespace {

using namespace ipcam;
using testing::ElementsAre;
using testing::IsEmpty;

struct DelayedTasks : testing::Test, CDelayedExecutor {
  uint32_t Now() override { return now; }
  Task Note(int number) {
    return [this, number] { ran.push_back(number); };
  }

  uint32_t now = 0xFFFFFFFF - 1000;  // about to wrap
  std::vector<int> ran;
};

TEST_F(DelayedTasks, RunOnceWhenDueAcrossTheWrapOfTheClock) {
  EXPECT_EQ(Schedule(10'000, Note(1)), 1);
  EXPECT_EQ(Schedule(10'000, Note(2)), 2);
  EXPECT_EQ(Schedule(10'000, Note(3)), 3);
  RunAll();
  now += 9'999;
  RunAll();
  EXPECT_THAT(ran, IsEmpty());

  now += 1;
  RunOne();
  EXPECT_THAT(ran, ElementsAre(1));
  RunAll();
  RunAll();
  EXPECT_THAT(ran, ElementsAre(1, 2, 3));
  EXPECT_FALSE(HasPending());
  EXPECT_EQ(GetStatistics(),
            (ScheduleQueueStatistics{
                .peak = 3, .limit = 1024, .queued = 3, .performed = 3, .size = 1024}));
  EXPECT_EQ(GetStatistics(), (ScheduleQueueStatistics{.peak = 3, .limit = 1024, .size = 1024}));
}

TEST_F(DelayedTasks, AreRefusedByAFullTableAndCancelledById) {
  SetMaxEntries(2);
  Schedule(0, Note(1));
  Schedule(0, Note(2));
  EXPECT_EQ(Schedule(0, Note(3)), -1);
  for (const int id : {-1, 0, 3, 1, 1}) Cancel(id);
  EXPECT_EQ(GetStatistics(),
            (ScheduleQueueStatistics{
                .waiting = 1, .peak = 2, .in_use = 1, .limit = 2, .queued = 2, .size = 2}));
  EXPECT_EQ(Schedule(0, Note(4)), 1);
  RunAll();
  EXPECT_THAT(ran, ElementsAre(4, 2));
}

TEST_F(DelayedTasks, MayCancelThemselvesAndGrowTheTable) {
  SetMaxEntries(1);
  Schedule(0, [this, held = std::make_shared<int>(1)] {
    Cancel(1);
    SetMaxEntries(64);
    EXPECT_EQ(Schedule(0, Note(2)), 2);
    EXPECT_EQ(Schedule(1, Note(3)), 3);
    ran.push_back(*held);
  });
  RunAll();
  EXPECT_THAT(ran, ElementsAre(1, 2));
  EXPECT_EQ(GetStatistics(), (ScheduleQueueStatistics{.waiting = 1,
                                                      .peak = 2,
                                                      .in_use = 1,
                                                      .limit = 64,
                                                      .queued = 3,
                                                      .performed = 2,
                                                      .size = 64}));
}

// A handle without a URL ends at once.
struct Requests : testing::Test, CCurlHttpRequestExe {
  int32_t Add(std::function<bool(int)> completion = {}) {
    return AddRequest(std::make_shared<CurlEasy>(), std::move(completion));
  }
};

TEST_F(Requests, FillATableThatGrowsToItsLimitAndNeverShrinks) {
  SetMaxRequests(0);
  EXPECT_EQ(Add(), -1);
  EXPECT_EQ(GetStatistics(), RequestQueueStatistics{});

  SetMaxRequests(2);
  EXPECT_THAT((std::vector{Add(), Add(), Add()}), ElementsAre(1, 2, -1));
  SetMaxRequests(4);
  EXPECT_EQ(Add(), 3);
  SetMaxRequests(1);
  for (const int id : {-1, 0, 4, 5, 1, 1}) CancelRequest(id);
  EXPECT_EQ(GetStatistics(),
            (RequestQueueStatistics{
                .active = 2, .peak = 3, .in_use = 2, .low = 1, .high = 2, .size = 4, .limit = 1}));
  EXPECT_THAT((std::vector{Add(), Add(), Add()}), ElementsAre(1, 4, -1));

  EXPECT_FALSE(Perform());
  EXPECT_EQ(GetStatistics(), (RequestQueueStatistics{.peak = 4, .low = 4, .size = 4, .limit = 1}));
  FdSets sets;
  EXPECT_EQ(PrepareFdSets(sets), -1);
}

TEST_F(Requests, CompleteAfterTheirSlotIsFree) {
  const auto easy = std::make_shared<CurlEasy>();
  std::vector<int> codes;
  const auto note = [&](int code) {
    codes.push_back(code);
    return false;
  };
  AddRequest(easy, [&](int) {
    EXPECT_EQ(AddRequest(easy, note), 1);
    CancelRequest(3);  // has ended too, but is not told
    return true;
  });
  Add(note);
  Add(note);
  EXPECT_TRUE(Perform());
  while (GetStatistics().active != 0) EXPECT_FALSE(ProcessFdSets({}));
  EXPECT_THAT(codes, ElementsAre(CURLE_URL_MALFORMAT, CURLE_URL_MALFORMAT));
}

TEST(ResponseStatus, IsReadWithOrWithoutAReason) {
  using enum ResponseStatus::Protocol;
  const std::pair<const char*, ResponseStatus> cases[] = {
      {"HTTP/1.1 404 Not Found\r\n", {kHttp, 404, "Not Found"}},
      {"RTSP/1.0 200 OK\r\n", {kRtsp, 200, "OK"}},
      {"HTTP/2 200 \r\n", {kHttp, 200, ""}},
      {"HTTP/2 401\r\n", {kHttp, 401, ""}},
      {"HTTP/1.0 200 OK\n", {kHttp, 200, "OK"}},
      {"HTTP/1.1 204 ", {}},
      {"HTTP/1.1\r\n", {}},
      {"Content-Length: 200\r\n", {}},
  };
  for (const auto& [line, status] : cases) EXPECT_EQ(ResponseStatus::Parse(line), status) << line;
}

TEST(ResponseHead, KeepsTheFirstValueOfEachNameSinceTheStatusLine) {
  ResponseHead head;
  for (const char* line :
       {"HTTP/1.1 401 No\r\n", "Server: old\r\n", "HTTP/2 302 \r\n",
        "location:  https://a:1/b \r\n", "Location: second\r\n", "no colon\r\n"}) {
    EXPECT_FALSE(head.AddLine(line));
  }
  EXPECT_TRUE(head.AddLine("\r\n"));
  EXPECT_EQ(head.status().code, 302);
  EXPECT_EQ(head.Find("Location"), "https://a:1/b");
  EXPECT_EQ(head.Find("Server"), std::nullopt);
}

TEST(ByteAccumulator, GrowsInPagesAndLosesAllAtItsCeiling) {
  mem::ByteAccumulator accumulator(65'536, 131'072);
  const auto append = [&](size_t size, char c) {
    return accumulator.Append(AsBytes(std::string(size, c)));
  };
  EXPECT_TRUE(append(65'500, 'a'));
  EXPECT_TRUE(append(100, 'b'));
  EXPECT_EQ(accumulator.capacity(), 69'632u);
  accumulator.Consume(65'499);
  EXPECT_EQ(AsText(accumulator.bytes()), 'a' + std::string(100, 'b'));

  EXPECT_FALSE(append(69'632, 'c'));
  EXPECT_EQ(accumulator.capacity(), 0u);
  EXPECT_TRUE(append(2, 'd'));
  EXPECT_EQ(AsText(accumulator.bytes()), "dd");
}

TEST(HttpEndpoint, PrintsAsABaseUrlAndComparesWithoutItsKind) {
  using enum HttpEndpoint::Kind;
  HttpEndpoint plain("cam", false, 8080);
  HttpEndpoint standard("cam", HttpEndpoint::Scheme::kHttps, kDefaultPort, 1);
  std::ostringstream out;
  out << plain << ' ' << HttpEndpoint(false, "cam", 0) << ' ' << standard;
  EXPECT_EQ(out.str(), "http://cam:8080/ http://cam/ https://cam/");
  EXPECT_EQ(standard, HttpEndpoint(true, "cam", 443));

  plain.swap(standard);
  EXPECT_EQ(plain.ToString(), "https://cam/");
  plain.swapBasic(standard);
  EXPECT_EQ(standard.ToString(), "https://cam:443/");
}

TEST(HttpEndpoint, WithOptionsTellsWhatDiffers) {
  HttpEndpointWithOptions first(false, "a", 80);
  HttpEndpointWithOptions second(false, "b", 81);
  EXPECT_EQ(first.Differences(second), 272u);
  second = {true, "a", 80};
  second.SetOptionsText("transport=tcp");
  EXPECT_EQ(first.Differences(second), 4097u);
  const HttpEndpointWithOptions was_second = second;
  first.swap(second);
  EXPECT_EQ(first, was_second);
}

TEST(HttpEndpointOptions, AreCheckedAgainstTheSchema) {
  using enum HttpEndpointOptions::ParseResult;
  constexpr std::string_view kSchema[] = {"transport:http", "transport:udp|tcp", "name *", "lone"};
  const std::tuple<const char*, HttpEndpointOptions::ParseResult, const char*> cases[] = {
      {"TRANSPORT=UDP&name=X", kAccepted, "#name=x#transport=udp"},
      {"#transport=http", kRefusedValue, ""},
      {"transport=http#lone=1#name=y", kUnknownKey, "#name=y"},
      {"name&name=a=b", kAccepted, ""},
      {"", kAccepted, ""},
  };
  HttpEndpointOptions options(kSchema);
  for (const auto& [text, result, stored] : cases) {
    EXPECT_EQ(options.Parse(text), result) << text;
    EXPECT_EQ(options.ToString(), stored) << text;
  }
  EXPECT_EQ(HttpEndpointOptions().Parse("any=thing"), kAccepted);

  using Lookup = HttpEndpointOptions::Lookup;
  using Change = HttpEndpointOptions::Change;
  std::string value = "untouched";
  options.Parse("transport=smoke");
  EXPECT_TRUE(options.saw_invalid());
  EXPECT_EQ(options.TryGet("transport", value), Lookup::kRefusedValue);
  EXPECT_EQ(options.TryGet("name", value), Lookup::kMissing);
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(options.Set("transport", "smoke"), Change::kReplaced);
  EXPECT_EQ(options.Get("transport"), "smoke");
  EXPECT_EQ(options.Remove("transport"), Change::kRemoved);
  EXPECT_EQ(options.Remove("transport"), Change::kNone);
}

TEST(RetryDelaySchedule, CapsTheDelayByHowLongTheAttemptsHaveGoneOn) {
  const struct {
    uint32_t wanted_s, elapsed_s, since_s, delay_ms;
  } cases[] = {{60, 100, 5, 10'000}, {60, 300, 5, 25'000}, {60, 4000, 5, 55'000}, {10, 100, 12, 0}};
  constexpr uint32_t kNow = 2000;  // the clock has just wrapped
  for (const auto& c : cases) {
    const RetryDelaySchedule schedule([&] { return c.wanted_s; });
    EXPECT_EQ(schedule.GetNextDelay(kNow, kNow - c.elapsed_s * 1000, kNow - c.since_s * 1000),
              c.delay_ms);
  }
  const RetryDelaySchedule own([] { return 60; }, 0, 0, {{10, 0}, {20, 2}});
  EXPECT_EQ(own.GetNextDelay(0, 0, 0), 2000u);
}

}  // namespace
}  // namespace tolvik::test
