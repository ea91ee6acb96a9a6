#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/event_documents.h"
#include "host/host_link.h"
#include "host/log.h"
#include "host/sockets.h"
#include "host/status_codes.h"
#include "support/loopback.h"
#include "support/recording_host.h"
#include "support/stepped_clock.h"
#include "util/base64.h"
#include "util/bytes.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

using testing::ElementsAre;

// The last record as raw bytes, to be read as a host compiled without our header would.
std::array<uint8_t, 224> record_bytes;

int32_t KeepBytes(const HostEventRecord* record, HostEventResult*) {
  std::memcpy(record_bytes.data(), record, record_bytes.size());
  return 0;
}

uint64_t At(size_t offset, size_t width) {
  uint64_t value = 0;
  std::memcpy(&value, &record_bytes[offset], width);
  return value;
}

TEST(HostLink, MediaRecordsHoldEachFieldAtItsOffset) {
  TestIdentity identity;
  ConnectHost(KeepBytes, &identity);
  const std::vector<uint8_t> data(5);
  const std::vector<uint8_t> header(200, 0xAB);
  const MediaFrame frame{data, AddressWord(0x360000, 3, 16, 2), {0x1'0000'0001, 999}, 0x40};

  SendVideoFrame(frame, {.frame_type = 2, .frame_flags = 0xC0, .codec_header = header});
  const std::tuple<size_t, size_t, uint64_t> fields[] = {{0x00, 4, 224},
                                                         {0x04, 4, 1},
                                                         {0x08, 8, 5},
                                                         {0x18, 8, 0x20360310},
                                                         {0x20, 8, 0},
                                                         {0x28, 8, 1},
                                                         {0x30, 8, 0x1000040},
                                                         {0x38, 4, 168},
                                                         {0x3C, 4, 1},
                                                         {0x40, 8, 0},
                                                         {0x48, 8, 0x1'0000'0001},
                                                         {0x50, 2, 999},
                                                         {0x52, 1, 2},
                                                         {0x53, 1, 0xC0},
                                                         {0x54, 4, 0},
                                                         {0x58, 8, 128},
                                                         {0x60, 1, 0xAB},
                                                         {0xDF, 1, 0xAB}};
  for (const auto& [offset, width, value] : fields) EXPECT_EQ(At(offset, width), value) << offset;

  SendAudioFrame(frame);
  EXPECT_EQ(At(0x28, 8), 2);
  EXPECT_EQ(std::count(record_bytes.begin() + 0x52, record_bytes.end(), 0), 0xE0 - 0x52);

  Log(LogLevel::kError, "%600s", "long");
  EXPECT_EQ(At(0x08, 4), 512);
  EXPECT_EQ(At(0x40, 8), 75);
  ConnectHost(nullptr, nullptr);
}

// Every line passes one cut, whichever part of the plug-in wrote it and whatever it quotes.
TEST(Log, NoLineCarriesTheLoginOfAUrl) {
  RecordingHost host;
  const std::pair<std::string, std::string> cases[] = {
      {"Porch: [404] RTSP DESCRIBE: try rtsp://root:topsecret@camera/live or "
       "rtsps://admin:p@ss@camera:322/main?x=1.",
       "Porch: [404] RTSP DESCRIBE: try rtsp://camera/live or rtsps://camera:322/main?x=1."},
      {"Porch: Redirected to http://user:pw@camera:8080/tunnel",
       "Porch: Redirected to http://camera:8080/tunnel"},
      {"127.0.0.1 - Error parsing out the device response. \nsee https://root@camera/\n",
       "127.0.0.1 - Error parsing out the device response. \nsee https://camera/\n"},
      {"Test.xml: kept as ftp://a:b@c#d@e", "Test.xml: kept as ftp://c#d@e"},
      // What is no login stays, the mask of an Authorization header with it.
      {"Authorization: Basic *** for root@camera, rtsp://camera/a@b",
       "Authorization: Basic *** for root@camera, rtsp://camera/a@b"},
      {R"(Porch: {"url":"rtsp://10.0.0.1:554","owner":"ops@site.example"})",
       R"(Porch: {"url":"rtsp://10.0.0.1:554","owner":"ops@site.example"})"},
      {R"(Porch: <a href="rtsp://10.0.0.1:554">admin@cam</a>)",
       R"(Porch: <a href="rtsp://10.0.0.1:554">admin@cam</a>)"},
      // A control that became a blank still ends the URL, and so does the one it stands for.
      {"Input 1: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554 x@y.",
       "Input 1: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554 x@y."},
      {"Input 1: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554\tx@y.",
       "Input 1: [404] RTSP OPTIONS: 404 rtsp://10.0.0.9:554\tx@y."},
  };
  for (const auto& [text, logged] : cases) {
    Log(LogLevel::kNotice, "%s", text.c_str());
    EXPECT_EQ(host.log.back().text, logged);
  }

  // The line is cut to its length only after the login, of which nothing is left at the end.
  const std::string before(500, '.');
  Log(LogLevel::kNotice, "%srtsp://root:topsecret@camera/live", before.c_str());
  EXPECT_EQ(host.log.back().text, (before + "rtsp://camera/live").substr(0, 511));
  const std::string shorter(490, '.');
  Log(LogLevel::kNotice, "%srtsp://root:topsecret@camera/live", shorter.c_str());
  EXPECT_EQ(host.log.back().text, shorter + "rtsp://camera/live");
}

// A login that the plug-in sends is hidden wherever a camera quotes it, for as long as it is held.
TEST(Log, NoLineShowsALoginThatIsHeld) {
  RecordingHost host;
  const std::pair<std::string, std::string> cases[] = {
      {"Input 1: [403] RTSP OPTIONS: 403 Refused Basic cm9vdDpzZWNyZXQ=.",
       "Input 1: [403] RTSP OPTIONS: 403 Refused Basic ***."},
      {"127.0.0.1 - Error parsing out the device response. \nroot:secret? cm9vdDpzZWNyZXQ=\n",
       "127.0.0.1 - Error parsing out the device response. \n***? ***\n"},
      {"Input 1: Transport error 401 - See rtsp://root:secret z@10.0.0.9/p.",
       "Input 1: Transport error 401 - See rtsp://*** z@10.0.0.9/p."},
      {"Input 1: [401] RTSP DESCRIBE: 401 Unauthorized root@camera.",
       "Input 1: [401] RTSP DESCRIBE: 401 Unauthorized root@camera."},
  };
  const auto logged = [&](const std::string& text) {
    Log(LogLevel::kNotice, "%s", text.c_str());
    return host.log.back().text;
  };
  std::optional<MaskedLogin> login(std::in_place, "root", "secret");
  const MaskedLogin user_alone("root", "");
  for (const auto& [text, masked] : cases) EXPECT_EQ(logged(text), masked);

  // As long as one copy lives, which errno does not notice.
  std::optional<MaskedLogin> copy = login;
  login.reset();
  errno = EAGAIN;
  EXPECT_EQ(logged(cases[0].first), cases[0].second);
  EXPECT_EQ(errno, EAGAIN);
  copy = MaskedLogin("admin", "other");
  EXPECT_EQ(logged(cases[0].first), cases[0].first);
  EXPECT_EQ(logged("Basic YWRtaW46b3RoZXI="), "Basic ***");

  // A login that begins with another is hidden whole, in the clear and in Base64; and Base64 is
  // recognised without its padding too.
  const MaskedLogin shorter("admin", "adm");
  const MaskedLogin longer("admin", "admin123");
  EXPECT_EQ(logged("403 Refused admin:admin123, not admin:adm"), "403 Refused ***, not ***");
  EXPECT_EQ(logged("Basic YWRtaW46YWRtaW4xMjM= or YWRtaW46b3RoZXI"), "Basic *** or ***");

  // Where a camera takes no more than so many bytes of a login, as much is hidden as was sent.
  const std::string password(3'000, 'p');
  const MaskedLogin cut("root", password, 100);
  const std::string sent = Base64Encode(AsBytes(("root:" + password).substr(0, 100)));
  EXPECT_EQ(logged("Basic " + sent), "Basic ***");
}

// No host name holds an "@", so whatever the host's address holds up to its last one is a login.
TEST(Log, AnAddressIsShownWithoutAPasswordTypedInFrontOfIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"root:topsecret4@127.0.0.2", "127.0.0.2"},
      {"root:p@ss:w@rd@camera", "camera"},
      {"root:topsecret4@[::1]", "[::1]"},
      {"rtsp://root:topsecret4@camera", "camera"},
      {"rtsp://root:PWa18/x@127.0.0.2", "127.0.0.2"},
      {"root:PWa34@rtsp://127.0.0.2", "rtsp://127.0.0.2"},
      // No password: a user alone stays, and the line's own cut takes it out of a URL.
      {"root@camera", "root@camera"},
      {"rtsp://root@camera", "rtsp://root@camera"},
      {"[fe80::1]", "[fe80::1]"},
      {"rtsp://camera/live", "rtsp://camera/live"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(AddressWithoutLogin(address), shown);
}

TEST(HostLink, ARefusedRecordIsReportedOnTheErrorStream) {
  TestIdentity identity;
  ConnectHost(
      [](const HostEventRecord*, HostEventResult* result) {
        result->error = result->size + result->version;
        return 0;
      },
      &identity);
  testing::internal::CaptureStderr();
  ReleaseHostBuffer(&identity);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Test: event ret 0 error 13\n");
  ConnectHost(nullptr, nullptr);
}

TEST(EventDocuments, EachKindHasItsShape) {
  using Kind = ContextAddress::Kind;
  const SteppedClock clock(SteppedClock::kFrozen);
  const TimeStamp t{0x1'FFFF'FFFE, 7};  // of which the host gets the low half, signed
  const std::string at = R"(Time="-2" Milliseconds="7")";
  const std::string now = "Time=\"" + std::to_string(UnixSeconds()) + R"(" Milliseconds="0")";
  const auto encoder = [](const std::string& inner) {
    return R"(<Codec><Encoder Number="0">)" + inner + "</Encoder></Codec>";
  };
  const auto in = [](const std::string& inner) { return ">" + inner + "</Device>"; };

  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { SendMotionEvent(5, 1, true, t); },
       in(R"(<Video><Input Number="1" Motion="1" )" + at + R"( Context="0" /></Video>)")},
      {[&] { SendMotionEventWithContext(5, 1, 3, false, t); },
       in(R"(<Video><Input Number="1" Motion="0" )" + at + R"( Context="3" /></Video>)")},
      {[&] { SendVideoLossEvent(5, 1, true, t); },
       in(R"(<Video><Input Number="1" Loss="1" )" + at + " /></Video>")},
      {[&] { SendInputAlarm(5, 2, true, t); },
       in(R"(<Trigger><Input Number="2" Alarm="1" )" + at + " /></Trigger>")},
      {[&] { SendOutputAlarm(5, 2, false, t); },
       in(R"(<Trigger><Output Number="2" Alarm="0" )" + at + " /></Trigger>")},
      {[&] { SendAudioChannelConnected(5, 1, true, t); },
       in(encoder(R"(<AudioChannel Number="1" Connected="1" )" + at + " />"))},
      {[&] { SendChannelConnected(5, 1, true, t); },
       in(encoder(R"(<Channel Number="1" Connected="1" )" + at + " />"))},
      {[&] {
         SendDeviceConnectionState({Kind::kChannelInContext, 5, 1, 3}, 1, false);
       },
       in(R"(<Context Number="3">)" +
          encoder(R"(<Channel Number="1" Connected="0" )" + now + R"( Status="1" />)") +
          "</Context>")},
      {[&] {
         SendDeviceStatus({Kind::kChannel, 5, 1, 3}, -107);
       },
       in(encoder(R"(<Channel Number="1" Status="-107" />)"))},
      {[&] {
         SendDeviceConnectionState({Kind::kDevice, 5, 1, 3}, 0, true);
       },
       R"( Connected="1" )" + now + R"( Status="0" />)"},
      {[&] { SendHttpStatus(5, 401); }, R"( HttpStatus="401" Status="0" />)"},
      {[&] { SendTransportStatus(5, 6); }, R"( TransportStatus="6" Status="0" />)"},
      {[&] {
         SendAuxCommands(5, 1, {{"wiper", "on"}});
       },
       in(R"(<PTZ><AuxCommands Input="1"><AuxCommand Name="wiper" Value="on" /></AuxCommands></PTZ>)")},
  };
  RecordingHost host;
  for (const auto& [send, device] : cases) {
    send();
    EXPECT_EQ(host.events.back(), R"(<?xml ?><Ostra><Devices ID="3538944"><Device Number="5")" +
                                      device + "</Devices></Ostra>");
  }
  SendAnalyticsRuleAlarm(5, 0, 4, true, t);
  EXPECT_EQ(host.events.back(),
            R"(<?xml ?><Ostra><Analytics ID="3538944"><Device Number="5"><Input Number="0">)"
            R"(<Rule ID="4" Alarm="1" )" +
                at + " /></Input></Device></Analytics></Ostra>");
}

int ConnectOutcome(const UniqueFd& socket) {
  pollfd writable{.fd = socket.get(), .events = POLLOUT};
  poll(&writable, 1, 10'000);
  return GetSocketError(socket.get());
}

TEST(Sockets, ABoundSocketListensAndAConnectReportsItsOutcome) {
  RecordingHost host;
  UniqueFd listener = CreateBoundSocket(kLoopback, 9, 0, SocketType::kTcp);
  ASSERT_TRUE(listener);
  const uint16_t port = LocalPort(listener.get());

  sockaddr_in address{};
  EXPECT_EQ(ConnectOutcome(CreateSocket(kLoopback, port, SocketType::kTcp, &address)), 0);
  EXPECT_EQ(ntohs(address.sin_port), port);

  EXPECT_FALSE(CreateBoundSocket(kLoopback, 9, port, SocketType::kTcp));
  EXPECT_FALSE(CreateSocket("", port, SocketType::kUdp));
  EXPECT_THAT(host.log,
              ElementsAre(LogLine{LogLevel::kError, "127.0.0.1 bind socket port " +
                                                        std::to_string(port) + " error 98"},
                          LogLine{LogLevel::kError, " getaddrinfo() error -2"}));

  EXPECT_EQ(CloseSocket(listener), 0);
  EXPECT_EQ(ConnectOutcome(CreateSocket(kLoopback, port, SocketType::kTcp)), ECONNREFUSED);
}

TEST(StatusCodes, MapBetweenHttpErrnoAndTheHost) {
  const std::pair<const char*, int> lines[] = {{"HTTP/1.1 404 Not Found\r\nA: b", 404},
                                               {"HTTP/1.1 100 Continue", -1},
                                               {"HTTP/1.1 4294967496 OK", -1},
                                               {"junk\nHTTP/1.1 200 OK", -1}};
  for (const auto& [line, status] : lines) EXPECT_EQ(ParseHttpStatusLine(line), status) << line;
  EXPECT_EQ(HttpStatusToStatusCode(600), 600);
  EXPECT_EQ(HttpStatusToStatusCode(601), 2);

  const std::pair<int, int> errors[] = {{EFAULT, 10014},       {ECONNRESET, 10054},
                                        {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
                                        {EHOSTUNREACH, 10065}, {ENOENT, 12002}};
  for (const auto& [error, winsock] : errors) EXPECT_EQ(ErrnoToWinsockError(error), winsock);
}

}  // namespace
}  // namespace tolvik::test
