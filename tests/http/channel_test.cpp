// The channels and the method setups, against Apache.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "http/channel/http_channel.h"
#include "http/delayed_executor.h"
#include "http/http_passes.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "support/web_server.h"

namespace {
std::vector<std::string> looked_up;  // names, since the test began
}  // namespace

// Stands in for the name service, through the linker's --wrap, for our code but not for libcurl.
extern "C" int __real_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo**);
extern "C" int __wrap_getaddrinfo(const char* name, const char* service, const addrinfo* hints,
                                  addrinfo** results) {
  looked_up.emplace_back(name);
  if (!std::string_view(name).ends_with(".invalid")) return EAI_NONAME;
  return __real_getaddrinfo("127.0.0.1", service, hints, results);
}

namespace tolvik::test {
namespace {

using namespace ipcam;
using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr const char* kDirectives = R"(
Redirect 404 /gone
ErrorDocument 404 "nothing here"
Redirect 204 /empty
Redirect 302 /moved http://second.invalid:${PLAIN_PORT}/file
Redirect 302 /to-unknown http://localhost:${PLAIN_PORT}/file
Redirect 302 /to-ftp ftp://localhost:${PLAIN_PORT}/file
Redirect 302 /twice http://second.invalid:${PLAIN_PORT}/file
<Location /twice>
  Header always add Location http://third.invalid:${PLAIN_PORT}/file
</Location>
<Location /echo>
  SetHandler reflector
</Location>
Header always echo ^X-
)";

// All that the callbacks of one request got.
struct Outcome {
  ChannelCallbacks Callbacks() {
    return {
        .on_header = [this](auto line) { return headers.append(line), false; },
        .on_data = [this](auto chunk) { return chunks.emplace_back(chunk), true; },
        .on_error = [this](int code,
                           auto text) { return errors.push_back(code), error_text = text, true; }};
  }
  std::string Body() const {
    std::string body;
    for (const std::string& chunk : chunks) body += chunk;
    return body;
  }

  std::string headers;
  std::vector<std::string> chunks;
  std::vector<int> errors;
  std::string error_text;
};

std::unique_ptr<IHttpChannel> MakeChannel(std::string_view kind = "cURL",
                                          std::string_view options = "") {
  return CreateHttpChannel(kind, {WebServer::kUser, WebServer::kPassword}, AuthMode::kAny, options);
}

bool RunToTheEnd() {
  return RunHttpUntil([] { return GetHttpRequestExecutor()->GetStatistics().active == 0; });
}

Outcome Fetch(IHttpChannel& channel, const std::string& url, const PrepareStep& prepare = {}) {
  Outcome outcome;
  channel.Start(url, 20, 0, prepare, outcome.Callbacks());
  EXPECT_TRUE(RunToTheEnd());
  channel.Cancel();
  return outcome;
}

std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * i / 7);
  return bytes;
}

std::string UrlOf(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

struct Channels : testing::Test {
  Channels() {
    for (const char* name : {"file", "basic", "digest"}) WriteFile(server.File(name), "abc");
    WriteFile(server.File("large"), large);
  }

  RecordingHost host;
  WebServer server{kDirectives};
  const std::string large = Noise(300'000);
};

TEST_F(Channels, HandOverABodyWholeOrAsItComes) {
  const Outcome whole = Fetch(*MakeChannel("cURL"), server.Url("/large"));
  EXPECT_THAT(whole.headers, StartsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(whole.chunks == std::vector{large + '\0'});

  server.certificate().Trust();
  for (const char* kind : {"CurlContinuous", "CurlContinuousEx"}) {
    for (const std::string& url : {server.Url("/large"), server.SecureUrl("/large")}) {
      const Outcome streamed = Fetch(*MakeChannel(kind), url);
      EXPECT_THAT(streamed.headers,
                  StartsWith(url.starts_with("https") ? "HTTP/2 200" : "HTTP/1.1 200"));
      ASSERT_GT(streamed.chunks.size(), 2u);
      EXPECT_EQ(streamed.chunks.back(), "\0"s);
      EXPECT_TRUE(streamed.Body() == large + '\0');
      EXPECT_THAT(streamed.errors, IsEmpty());
    }
  }
  EXPECT_THAT([] { MakeChannel("curl"); },
              testing::ThrowsMessage<std::invalid_argument>("curl is an unknown channel type."s));
}

TEST_F(Channels, TellSuccessFromFailure) {
  const sim::ReservedPort closed;
  const struct {
    const char* kind;
    const char* options;
    std::string url;
    std::vector<int> errors;
    testing::Matcher<std::string> text;  // of the error, or else the body
  } cases[] = {
      {"cURL", "", server.Url("/empty"), {}, "\0"s},
      {"cURL", "", server.Url("/gone"), {404}, "nothing here\0"s},
      {"cURL", "AcceptHttpCode=700,AcceptHttpCode=404", server.Url("/gone"), {}, "nothing here\0"s},
      {"CurlContinuous", "AcceptHttpCode=404", server.Url("/gone"), {404}, "\0"s},
      {"CurlContinuousEx", "", UrlOf(closed.number()), {7}, HasSubstr("Failed to connect")},
      {"CurlContinuousEx", "", server.SecureUrl("/file"), {60}, HasSubstr("certificate")},
      {"CurlContinuousEx", "", server.Url("/to-ftp"), {1}, HasSubstr("ftp")},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Fetch(*MakeChannel(c.kind, c.options), c.url);
    EXPECT_EQ(outcome.errors, c.errors) << c.url;
    EXPECT_THAT(c.errors.empty() ? outcome.Body() : outcome.error_text, c.text) << c.url;
  }
  EXPECT_TRUE(MakeChannel()->IsConnectError(7));
  EXPECT_FALSE(MakeChannel()->IsConnectError(60));
}

TEST_F(Channels, LogInWithTheMethodsOfTheirMode) {
  const std::tuple<AuthMode, const char*, bool> cases[] = {
      {AuthMode::kAny, "/basic", true},     {AuthMode::kAny, "/digest", true},
      {AuthMode::kBasic, "/basic", true},   {AuthMode::kBasic, "/digest", false},
      {AuthMode::kDigest, "/digest", true}, {AuthMode::kDigest, "/basic", false}};
  for (const auto& [mode, path, admitted] : cases) {
    const auto channel = CreateHttpChannel("cURL", {"some", "one"}, mode, "");
    channel->SetOption(kOptionUser, WebServer::kUser);
    channel->SetOption(kOptionPassword, WebServer::kPassword);
    EXPECT_EQ(Fetch(*channel, server.Url(path)).errors,
              admitted ? std::vector<int>{} : std::vector{401})
        << path;
  }
}

TEST_F(Channels, ReuseTheirConnectionUnlessToldNotTo) {
  const auto channel = MakeChannel();
  const auto new_connections = [&] {
    CURL* easy = nullptr;
    Fetch(*channel, server.Url("/file"), [&](CURL* handle) { easy = handle; });
    long count = -1;
    curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &count);
    return count;
  };
  EXPECT_EQ(new_connections(), 1);
  EXPECT_EQ(new_connections(), 0);
  channel->SetOption(kOptionReuseConnection, 0);
  EXPECT_EQ(new_connections(), 1);
  EXPECT_EQ(channel->GetLocalIp(), "127.0.0.1");
  EXPECT_FALSE(channel->WasRedirected());
}

TEST_F(Channels, SendEachMethodInTurnOnOneHandle) {
  const auto channel = MakeChannel();
  const auto put = channel->CreatePutData();
  std::string body = large;
  put->SetData(body);
  put->SetHeaders({"X-Second: 2", "X-First: 1"});
  const Outcome stored =
      Fetch(*channel, server.Url("/new"), [&](CURL* easy) { CurlPreparePut(easy, put); });
  EXPECT_THAT(stored.errors, ElementsAre(201));
  EXPECT_THAT(stored.headers, HasSubstr("X-Second: 2\r\nX-First: 1\r\n"));
  EXPECT_TRUE(Fetch(*channel, server.Url("/new"), CurlPrepareGet).Body() == large + '\0');

  const auto post = [&](auto setup, uint32_t announced) {
    CCurlPutData source;
    source.body = large;
    const auto data = channel->CreatePostData();
    data->SetHeaders({"X-Kind: stream"}, announced);
    data->SetReadCallback(&CurlPutReadCallback, &source);
    const Outcome echo =
        Fetch(*channel, server.Url("/echo"), [&](CURL* easy) { setup(easy, data); });
    EXPECT_THAT(echo.headers, HasSubstr("X-Kind: stream"));
    EXPECT_TRUE(echo.Body() == large + '\0');
  };
  post(CurlPreparePost, large.size());
  {
    // Neither the size of the request before nor the first zero byte is this one's end.
    const PostFieldsRequest fields{channel->CreateHeaders({"X-Kind: fields"}), "a=1\0b=2"s};
    const Outcome echo = Fetch(*channel, server.Url("/echo"),
                               [&](CURL* easy) { CurlPreparePostFields(easy, fields); });
    EXPECT_THAT(echo.headers, HasSubstr("X-Kind: fields"));
    EXPECT_EQ(echo.Body(), fields.body + '\0');
  }
  post(CurlPreparePostStream, 0);

  EXPECT_THAT(Fetch(*channel, server.Url("/new"), CurlPrepareDelete).errors, IsEmpty());
  EXPECT_THAT(Fetch(*channel, server.Url("/new"), CurlPrepareGet).errors, ElementsAre(404));
  EXPECT_FALSE(std::filesystem::exists(server.File("new")));
}

TEST_F(Channels, MayBeCancelledOrDestroyedByAnyOfTheirCallbacks) {
  const std::pair<const char*, const char*> cases[] = {
      {"header", "/large"}, {"data", "/large"}, {"data", "/empty"}, {"error", "/gone"}};
  for (const auto& [which, path] : cases) {
    for (const bool destroy : {false, true}) {
      auto channel = MakeChannel("CurlContinuousEx");
      const auto successor = MakeChannel();
      Outcome next;
      int calls = 0;
      const auto end_it = [&](auto...) {
        ++calls;
        // At a request's end this takes the very slot that the channel had.
        successor->Start(server.Url("/file"), 20, 0, {}, next.Callbacks());
        destroy ? channel.reset() : channel->Cancel();
        return false;
      };
      ChannelCallbacks callbacks;
      if (which == "header"s) callbacks.on_header = end_it;
      if (which == "data"s) callbacks.on_data = end_it;
      if (which == "error"s) callbacks.on_error = end_it;
      channel->Start(server.Url(path), 20, 0, {}, callbacks);

      ASSERT_TRUE(RunToTheEnd());
      EXPECT_EQ(calls, 1) << which << path;
      EXPECT_EQ(next.Body(), "abc\0"s) << which << path;
      if (!destroy) {
        EXPECT_EQ(Fetch(*channel, server.Url("/file")).Body(), "abc\0"s);
      }
    }
  }
}

TEST_F(Channels, ReportARefusedStartLaterAndToItsOwnCaller) {
  SteppedClock clock(SteppedClock::kFrozen);
  const auto after = [&](std::chrono::milliseconds time) {
    clock.Step(time);
    GetDelayedExecutor()->RunAll();
  };
  GetHttpRequestExecutor()->SetMaxRequests(1);
  std::vector<std::unique_ptr<IHttpChannel>>
      others;  // fill what the table has grown to beyond that
  for (uint32_t i = 1; i < GetHttpRequestExecutor()->GetStatistics().size; ++i) {
    others.emplace_back(MakeChannel())->Start("", 1, 0, {}, {});
  }

  Outcome running, busy, busy_too, no_slot, withdrawn;
  const auto first = MakeChannel();
  const auto second = MakeChannel();
  first->Start(server.Url("/file"), 20, 0, {}, running.Callbacks());
  first->Start(server.Url("/large"), 20, 0, {}, busy.Callbacks());
  second->Start(server.Url("/file"), 20, 0, {}, no_slot.Callbacks());
  second->Start(server.Url("/file"), 20, 0, {}, busy_too.Callbacks());

  const auto cancelled = MakeChannel();
  auto destroyed = MakeChannel();
  for (IHttpChannel* channel :
       {cancelled.get(), cancelled.get(), destroyed.get(), destroyed.get()}) {
    channel->Start(server.Url("/file"), 20, 0, {}, withdrawn.Callbacks());
  }
  cancelled->Cancel();
  destroyed.reset();

  after(9'999ms);
  EXPECT_EQ(busy.errors.size() + no_slot.errors.size(), 0u);
  after(1ms);
  EXPECT_THAT(busy.errors, ElementsAre(93));
  EXPECT_THAT(busy_too.errors, ElementsAre(93));
  EXPECT_THAT(no_slot.errors, ElementsAre(94));
  EXPECT_THAT(withdrawn.errors, IsEmpty());
  EXPECT_FALSE(GetDelayedExecutor()->HasPending());

  ASSERT_TRUE(RunToTheEnd());
  EXPECT_EQ(running.Body(), "abc\0"s);
  EXPECT_THAT(running.errors, IsEmpty());
  EXPECT_EQ(Fetch(*second, server.Url("/file")).Body(), "abc\0"s);
  GetHttpRequestExecutor()->SetMaxRequests(1024);
}

// libcurl would not find the first two names, and would find "localhost".
TEST_F(Channels, LeaveNoNameForLibcurlsThreadToLookUp) {
  const auto channel = MakeChannel();
  const std::string by_name = "http://first.invalid:" + std::to_string(server.port());
  looked_up.clear();
  EXPECT_EQ(Fetch(*channel, by_name + "/moved").Body(), "abc\0"s);
  EXPECT_TRUE(channel->WasRedirected());
  // Each look-up holds up the loop, so only the place that libcurl goes to is looked up.
  const Outcome twice = Fetch(*channel, by_name + "/twice");
  EXPECT_EQ(twice.Body(), "abc\0"s);
  const size_t first_place = twice.headers.find("Location: http://") + 17;
  const std::string followed =  // as libcurl does
      twice.headers.substr(first_place, twice.headers.find(':', first_place) - first_place);
  EXPECT_THAT(twice.headers.substr(first_place), HasSubstr("Location: http://"));
  EXPECT_THAT(looked_up, ElementsAre("first.invalid", "second.invalid", "first.invalid", followed));
  EXPECT_THAT(Fetch(*channel, by_name + "/to-unknown").errors,
              ElementsAre(CURLE_COULDNT_RESOLVE_HOST));
}

TEST_F(Channels, IgnoreTheHostsProxyAndLeaveNoDescriptorBehind) {
  Listener proxy;
  ::setenv("all_proxy", UrlOf(proxy.port()).c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  const size_t descriptors = CountOpenDescriptors();
  EXPECT_EQ(Fetch(*MakeChannel(), server.Url("/file")).Body(), "abc\0"s);
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  ::unsetenv("all_proxy");
}

// With no time-out in select to fall back on, only libcurl's own timer can end this request.
TEST(Channel, WakesTheLoopForItsTimeOutWhichLaterRequestsKeep) {
  const Listener silent;
  const auto channel = MakeChannel();
  for (const uint32_t timeout_s : {1, 0}) {
    Outcome outcome;
    channel->Start(UrlOf(silent.port()), 20, timeout_s, {}, outcome.Callbacks());
    for (int passes = 0; !GetHttpRequestExecutor()->Perform(); ++passes) {
      FdSets sets;
      ASSERT_GT(sets.Select(GetHttpRequestExecutor()->PrepareFdSets(sets) + 1, kPatience), 0);
      ASSERT_LT(passes, 50);
    }
    EXPECT_THAT(outcome.errors, ElementsAre(CURLE_OPERATION_TIMEDOUT));
  }
}

}  // namespace
}  // namespace tolvik::test
