// The tunnel's transport, byte by byte, against a camera that the test plays.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "http/http_passes.h"
#include "http/tunnel/curl_transport.h"
#include "support/recording_host.h"
#include "support/scripted_https_peer.h"
#include "support/scripted_rtsp_peer.h"
#include "support/stepped_clock.h"
#include "support/web_server.h"
#include "transport/rtsp/client.h"
#include "transport/session/media_subsession.h"
#include "util/base64.h"
#include "util/concat.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

using namespace transport;
using namespace std::string_literals;
using namespace std::chrono_literals;
using testing::_;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using Error = std::pair<int, std::string>;
using State = CurlTransport::TunnelState;

constexpr std::string_view kOk = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";

// The camera's end of a leg.
struct Leg {
  std::string ReadHead() {
    EXPECT_TRUE(ReadUntil([this] { return Contains(unread, "\r\n\r\n"); }));
    return Read(unread.find("\r\n\r\n") + 4);
  }
  std::string Read(size_t size) {
    EXPECT_TRUE(ReadUntil([&] { return unread.size() >= size; }));
    const std::string taken = unread.substr(0, size);
    unread.erase(0, size);
    return taken;
  }
  bool ReadUntil(const std::function<bool()>& enough) {
    return RunHttpUntil([&] { return unread += ReceiveAvailable(socket.get()), enough(); });
  }
  void Send(std::string_view bytes) const { EXPECT_TRUE(SendAll(socket.get(), bytes)); }

  UniqueFd socket;
  std::string head;
  std::string unread;
};

std::string CookieOf(const Leg& leg) {
  constexpr std::string_view kName = "x-sessioncookie: ";
  std::string_view rest = std::string_view(leg.head).substr(leg.head.find(kName) + kName.size());
  return std::string(TakeUntil(rest, '\r'));
}

uint32_t ActiveRequests() { return ipcam::GetHttpRequestExecutor()->GetStatistics().active; }

struct Tunnel : testing::Test {
  void Create(const std::string& address, std::string_view options = "") {
    client.reset();
    tunnel.reset();
    errors.clear();
    connects = 0;
    ContentStreamFragmentUri uri;
    ASSERT_EQ(uri.Parse(address), 0);
    tunnel = std::make_shared<CurlTransport>(*scheduler, uri, Authenticator(),
                                             std::make_shared<Options>(options),
                                             [this](int code, const std::string& text) {
                                               errors.emplace_back(code, text);
                                               if (on_error) on_error();
                                             });
  }
  std::string Authority() const { return "127.0.0.1:" + std::to_string(camera.port()); }
  std::string Address() const { return "rtsph://user:word@" + Authority() + "/live"; }
  void Connect() {
    tunnel->Connect([this](int) { ++connects; });
  }

  Leg Accept() {
    Leg leg;
    EXPECT_TRUE(RunHttpUntil([&] { return static_cast<bool>(leg.socket = camera.Accept()); }));
    leg.head = leg.ReadHead();
    return leg;
  }

  // Brings the tunnel up under a client that waits for the answer to its first request.
  void OpenWithClient(ResponseHandler handler) {
    Create(Address());
    client = TransportRTSPClient::createNew(tunnel);
    client->sendOptionsCommand(std::move(handler));
    get = Accept();
    get.Send(kOk);
    post = Accept();
  }

  RecordingHost host;
  Listener camera;
  Leg get;
  Leg post;
  std::vector<Error> errors;
  std::function<void()> on_error;
  int connects = 0;
  const std::unique_ptr<FdSetTaskScheduler> scheduler = FdSetTaskScheduler::createNew();
  std::shared_ptr<CurlTransport> tunnel;
  std::unique_ptr<TransportRTSPClient> client;
};

TEST_F(Tunnel, TakesItsUrlFromTheAddress) {
  const std::array<const char*, 3> cases[] = {
      {"rtsph://10.0.0.5:8080/live", "", "http://10.0.0.5:8080/live"},
      {"rtsph://10.0.0.5", "secure=True", "http://10.0.0.5:80/"},
      {"rtsph://10.0.0.5/a?b", "secure=true", "https://10.0.0.5:80/a?b"},
      {"rtsphs://u:p@10.0.0.5/live", "secure=true", "https://10.0.0.5:443/live"},
      {"rtsphs://10.0.0.5:554/live#tunnelport=8443", "secure=true", "https://10.0.0.5:8443/live"},
  };
  for (const auto& [address, options, url] : cases) {
    Create(address, options);
    EXPECT_EQ(tunnel->BuildTunnelUrl(), url);
  }
}

TEST_F(Tunnel, SendsItsTwoRequestsLineForLine) {
  const std::string standard_agent = "e (LIVE555 Streaming Media v2016.11.28)";
  const std::array<std::string, 3> cases[] = {
      {"", "HTTP/1.1\r\nHost: " + Authority(), standard_agent},
      {"http_version=1.0,user_agent=Other", "HTTP/1.0", "Other"},
  };
  for (const auto& [options, version, agent] : cases) {
    Create(Address(), options);
    Connect();
    get = Accept();
    const std::string cookie = CookieOf(get);
    EXPECT_THAT(cookie, testing::MatchesRegex("[A-Za-z0-9+/]{22}=="));
    EXPECT_EQ(get.head, "GET /live " + version + "\r\nUser-Agent: " + agent +
                            "\r\nCSeq: 1\r\nx-sessioncookie: " + cookie +
                            "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                            "Cache-Control: no-cache\r\n\r\n");
    get.Send(kOk);
    EXPECT_EQ(Accept().head,
              "POST /live " + version + "\r\nCSeq: 1\r\nUser-Agent: " + standard_agent +
                  "\r\nx-sessioncookie: " + cookie +
                  "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\n"
                  "Cache-Control: no-cache\r\nContent-Length: 32767\r\n"
                  "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n");
  }
}

TEST_F(Tunnel, SendsChunksWholeAndInOrderPastTheAnnouncedLength) {
  const std::string request(100'000, 'r');  // more than libcurl reads at once
  const std::string report(60, 'p');
  Create(Address());
  Connect();
  EXPECT_EQ(tunnel->SendRtspRequest(AsBytes(request)), 0u);
  EXPECT_FALSE(tunnel->SendInterleaved(AsBytes(report), 1));
  get = Accept();
  get.Send(kOk);
  post = Accept();
  post.Send("HTTP/1.0 200 OK\r\n\r\n");  // as some cameras do

  const std::string expected =
      "JAEAPA==" + Base64Encode(AsBytes(report)) + Base64Encode(AsBytes(request));
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(tunnel->SendInterleaved(AsBytes(report), 1));
    EXPECT_EQ(tunnel->SendRtspRequest({}), 0u);
    EXPECT_EQ(tunnel->SendRtspRequest(AsBytes(request)), 133'336u);
    EXPECT_TRUE(post.Read(expected.size()) == expected);
  }

  Create(Address(), "post_receiver_reports=false");
  Connect();
  get = Accept();
  get.Send(kOk);
  post = Accept();
  EXPECT_FALSE(tunnel->SendInterleaved(AsBytes(report), 1));
}

TEST_F(Tunnel, KeepsOnlySoMuchForAPostThatHasEnded) {
  OpenWithClient({});
  post.socket.Reset();
  const std::string report(1000, 'p');
  ASSERT_TRUE(RunHttpUntil([&] {
    tunnel->SendInterleaved(AsBytes("p"), 1);  // the end shows only to one who sends
    return ActiveRequests() == 1;
  }));

  int queued = 0;
  while (queued < 1000 && tunnel->SendInterleaved(AsBytes(report), 1)) ++queued;
  EXPECT_LT(queued, 1000);
  EXPECT_EQ(tunnel->SendRtspRequest(AsBytes(report + report)), 0u);
}

TEST_F(Tunnel, ReportsHowTheGetIsAnsweredAndHowItEnds) {
  const struct {
    std::string answer;  // after which the camera closes
    bool comes_up;
    testing::Matcher<std::vector<Error>> errors;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\n\r\n", true, IsEmpty()},
      {"HTTP/1.1 200\r\n\r\n", true, IsEmpty()},
      {"RTSP/1.0 200 OK\r\n\r\n", true, ElementsAre(Error{0, ""})},
      {"HTTP/1.1 302 Found\r\n\r\n", true, IsEmpty()},
      // A first challenge that libcurl cannot answer is as final as a second one.
      {"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer realm=\"c\"\r\nContent-Length: "
       "0\r\n\r\n",
       false, ElementsAre(Error{401, "Unauthorized"})},
      {"HTTP/1.1 404 Not Found\r\n\r\n<html>", false,
       ElementsAre(Error{404, "Curl Transport Get Response : Not Found"})},
      {"", false, ElementsAre(Error{CURLE_GOT_NOTHING, "Empty reply from server"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Create(Address());
    EXPECT_EQ(tunnel->GetTunnelState(), State::kNew);
    Connect();
    Accept().Send(c.answer);
    if (c.comes_up) post = Accept();
    ASSERT_TRUE(RunHttpUntil([&] { return ActiveRequests() == (c.comes_up ? 1 : 0); }));
    EXPECT_EQ(connects, c.comes_up);
    EXPECT_EQ(tunnel->GetTunnelState(), c.comes_up ? State::kUp : State::kConnecting);
    EXPECT_THAT(errors, c.errors);

    errors.clear();
    tunnel->ResetTransport();
    tunnel.reset();
    EXPECT_THAT(errors,
                ElementsAre(Error{0, c.answer.empty() ? "Empty reply from server" : "closed"}));
  }
}

TEST_F(Tunnel, StartsAfreshOnlyAfterAReset) {
  Create(Address());
  Connect();
  Connect();
  get = Accept();
  EXPECT_EQ(ActiveRequests(), 1u);
  tunnel->ResetTransport();
  EXPECT_EQ(ActiveRequests(), 0u);
  Connect();
  EXPECT_NE(CookieOf(Accept()), CookieOf(get));
}

TEST_F(Tunnel, AnswersOneChallengeAlsoWhenNoBodyAndNoCloseFollowIt) {
  constexpr std::string_view kChallenge =
      "HTTP/1.1 401 Unauthorized\r\nwww-authenticate: Basic realm=\"c\"\r\nContent-Length: "
      "0\r\n\r\n";
  constexpr const char* kLogin = "Authorization: Basic dXNlcjp3b3Jk\r\n";
  for (const bool admitted : {true, false}) {
    Create(Address());
    Connect();
    const Leg first = Accept();
    EXPECT_THAT(first.head, Not(HasSubstr("Authorization")));
    first.Send(kChallenge);
    get = Accept();
    EXPECT_THAT(get.head, HasSubstr(kLogin));
    EXPECT_THAT(errors, IsEmpty());

    get.Send(admitted ? kOk : kChallenge);
    if (admitted) {
      EXPECT_THAT(Accept().head, HasSubstr(kLogin));
      EXPECT_EQ(ActiveRequests(), 2u);
    } else {
      ASSERT_TRUE(RunHttpUntil([] { return ActiveRequests() == 0; }));
      EXPECT_THAT(errors, ElementsAre(Error{401, "Unauthorized"}));
    }
  }
}

// libcurl takes the strongest method on offer for the GET, and the POST is to take the same.
TEST_F(Tunnel, KeepsThePasswordOffThePostWhereDigestIsOffered) {
  constexpr std::string_view kDigest = "Digest realm=\"c\", nonce=\"4f2a\", qop=\"auth\"";
  const std::string offers[] = {
      Concat("WWW-Authenticate: Basic realm=\"c\"\r\nWWW-Authenticate: ", kDigest, "\r\n"),
      Concat("WWW-Authenticate: Basic realm=\"c\", ", kDigest, "\r\n"),
      // The name of a method is read in any case (RFC 9110 section 11.1), as libcurl reads it.
      "WWW-Authenticate: Basic realm=\"c\"\r\nWWW-Authenticate: digest realm=\"c\", "
      "nonce=\"4f2a\", qop=\"auth\"\r\n",
  };
  for (const std::string& offer : offers) {
    SCOPED_TRACE(offer);
    Create(Address());
    Connect();
    Accept().Send("HTTP/1.1 401 Unauthorized\r\n" + offer + "Content-Length: 0\r\n\r\n");
    get = Accept();
    EXPECT_THAT(get.head, HasSubstr("Authorization: Digest username=\"user\""));
    get.Send(kOk);
    post = Accept();
    EXPECT_THAT(post.head, Not(HasSubstr("Authorization")));
    post.Send(Concat("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: ", kDigest,
                     "\r\nContent-Length: 0\r\n\r\n"));
    post = Accept();
    EXPECT_THAT(post.head, HasSubstr("Authorization: Digest username=\"user\""));
    EXPECT_THAT(errors, IsEmpty());
  }
}

// A camera may leave the GET open to all and ask for a login only on the POST.
TEST_F(Tunnel, RepeatsAllThatAChallengedPostCarriedAndGoesOnPastItsLength) {
  const std::array<std::string, 2> cases[] = {
      {"Basic realm=\"c\"", "Authorization: Basic dXNlcjp3b3Jk\r\n"},
      {"Digest realm=\"c\", nonce=\"4f2a\", qop=\"auth\"",
       "Authorization: Digest username=\"user\""},
  };
  for (const auto& [challenge, login] : cases) {
    SCOPED_TRACE(challenge);
    std::vector<int> answers;
    OpenWithClient([&](int code, const std::string&) { answers.push_back(code); });
    const std::string report(1000, 'p');
    ASSERT_TRUE(tunnel->SendInterleaved(AsBytes(report), 1));
    const std::string report_text = "JAED6A==" + Base64Encode(AsBytes(report));
    ASSERT_TRUE(post.ReadUntil([&] { return post.unread.ends_with(report_text); }));
    const std::string sent = post.unread;
    EXPECT_THAT(AsText(Base64Decode(sent)), testing::StartsWith("OPTIONS rtsp://"));
    EXPECT_THAT(post.head, Not(HasSubstr("Authorization")));
    post.Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: " + challenge +
              "\r\nContent-Length: 0\r\n\r\n");
    post = Accept();
    EXPECT_THAT(post.head, HasSubstr(login));
    EXPECT_EQ(post.Read(sent.size()), sent);

    get.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n");
    EXPECT_TRUE(RunHttpUntil([&] { return !answers.empty(); }));
    EXPECT_THAT(answers, ElementsAre(0));

    std::string expected;
    while (expected.size() < 100'000) {
      ASSERT_TRUE(tunnel->SendInterleaved(AsBytes(report), 1));
      expected += report_text;
    }
    EXPECT_TRUE(post.Read(expected.size()) == expected);
    EXPECT_EQ(ActiveRequests(), 2u);
    EXPECT_THAT(errors, IsEmpty());
  }
}

// HTTP/2 for the GET, as the camera offers it. It would end the POST, whose body runs past the
// length that it announces (RFC 9113 section 8.1.1).
TEST_F(Tunnel, RunsOverHttp2WithAChallengedPostOnHttp11PastItsLength) {
  ScriptedHttpsPeer peer;
  const std::vector<HttpsRequest>& requests = peer.requests();
  const auto serve_until = [&](const std::function<bool()>& done) {
    return RunHttpUntil([&] { return peer.Serve(), done(); });
  };
  std::vector<int> answers;
  Create("rtsphs://user:word@127.0.0.1:" + std::to_string(peer.port()) + "/live", "secure=true");
  client = TransportRTSPClient::createNew(tunnel);
  client->sendOptionsCommand([&](int code, const std::string&) { answers.push_back(code); });
  ASSERT_TRUE(serve_until([&] { return requests.size() == 1; }));
  EXPECT_EQ(requests[0].protocol + ' ' + requests[0].method, "HTTP/2 GET");
  peer.Respond(0, 200);

  const auto request_sent = [&](const HttpsRequest& request) {
    return AsText(Base64Decode(request.body)).ends_with("\r\n\r\n");
  };
  ASSERT_TRUE(serve_until([&] { return requests.size() == 2 && request_sent(requests[1]); }));
  const std::string sent = requests[1].body;
  EXPECT_EQ(requests[1].protocol + ' ' + requests[1].method, "HTTP/1.1 POST");
  EXPECT_THAT(requests[1].head, Not(HasSubstr("Authorization")));
  peer.Respond(1, 401, "WWW-Authenticate: Basic realm=\"c\"\r\nContent-Length: 0\r\n");
  ASSERT_TRUE(serve_until([&] { return requests.size() == 3 && request_sent(requests[2]); }));
  EXPECT_EQ(requests[2].protocol, "HTTP/1.1");
  EXPECT_THAT(requests[2].head, HasSubstr("Authorization: Basic dXNlcjp3b3Jk\r\n"));
  EXPECT_EQ(requests[2].body, sent);

  peer.Send(0, "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE\r\n\r\n");
  ASSERT_TRUE(serve_until([&] { return !answers.empty(); }));
  EXPECT_THAT(answers, ElementsAre(0));

  const std::string report(1000, 'p');
  std::string expected = sent;
  while (expected.size() < 100'000) {
    ASSERT_TRUE(tunnel->SendInterleaved(AsBytes(report), 1));
    expected += "JAED6A==" + Base64Encode(AsBytes(report));
  }
  ASSERT_TRUE(serve_until([&] { return requests[2].body.size() >= expected.size(); }));
  EXPECT_TRUE(requests[2].body == expected);
  EXPECT_FALSE(requests[2].ended);
  EXPECT_EQ(ActiveRequests(), 2u);
  EXPECT_THAT(errors, IsEmpty());
}

TEST_F(Tunnel, GivesUpOnEndlessRedirectsToHttps) {
  const WebServer server("Redirect 307 /loop ${SECURE}/loop");
  Create("rtsph://127.0.0.1:" + std::to_string(server.port()) + "/loop", "verify_tls=false");
  Connect();
  ASSERT_TRUE(RunHttpUntil([] { return ActiveRequests() == 0; }));
  ASSERT_THAT(errors, testing::SizeIs(51));
  EXPECT_EQ(errors.front(), (Error{307, "Temporary Redirect"}));
  EXPECT_THAT(errors.back(), Pair(CURLE_TOO_MANY_REDIRECTS, _));
  EXPECT_TRUE(tunnel->IsSecure());
}

TEST_F(Tunnel, MayBeDestroyedByAHandlerOrByItsErrorCallback) {
  const auto destroy = [this] {
    client.reset();
    tunnel.reset();
  };
  const auto gone = [this] { return !tunnel && ActiveRequests() == 0; };

  OpenWithClient([&](int, const std::string&) { destroy(); });
  get.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n$\0\xff\xff"s + std::string(40'000, 'x'));
  EXPECT_TRUE(RunHttpUntil(gone));

  for (const std::string answer :
       {"HTTP/1.1 500 Oh\r\n\r\nmore", "HTTP/1.1 301 M\r\nLocation: https://127.0.0.1:1/\r\n\r\n",
        ""}) {
    on_error = nullptr;
    Create(Address());
    on_error = destroy;
    Connect();
    Accept().Send(answer);
    EXPECT_TRUE(RunHttpUntil(gone)) << answer;
  }
  on_error = nullptr;
}

TEST_F(Tunnel, FindsTheNextAnswerAfterLosingAChunk) {
  std::vector<int> codes;
  OpenWithClient([&](int code, const std::string&) { codes.push_back(code); });
  tunnel->OnGetData("RTSP/1.0 500 Cut off\r\nCSeq: 1\r\n");
  tunnel->OnGetData(std::string(140'000, '\n'));
  // The rest of a packet, which looks like the start of one that would swallow the answer.
  tunnel->OnGetData("$\0\xff\xff\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"s);
  EXPECT_THAT(codes, ElementsAre(0));
}

TEST_F(Tunnel, DoesNotCompleteWhatTheCameraCutOff) {
  OpenWithClient([](int code, const std::string&) { EXPECT_NE(code, 0); });
  get.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 2\r\n\r\nx");
  get = {};
  EXPECT_TRUE(RunHttpUntil([] { return ActiveRequests() == 1; }));
}

// A tunnel under a client that has asked for OPTIONS, and an H.264 track on channel 0, read by the
// test.
struct TunnelWithTrack : Tunnel {
  TunnelWithTrack() {
    OpenWithClient([this](int code, const std::string&) { codes.push_back(code); });
    const TrackDescription track =
        ParseSessionDescription(
            "m=video 0 RTP/AVP 96\na=rtpmap:96 H264/90000\na=fmtp:96 packetization-mode=1\n")
            ->tracks.at(0);
    video = std::make_shared<TransportMediaSubsession>(tunnel, track);
    EXPECT_TRUE(video->initiate());
    video->SetChannels({0, 1});
    EXPECT_TRUE(video->Register());
  }
  ~TunnelWithTrack() override { video->Close(); }

  // Each unit goes to `on_unit`, which may hold the source; the next is asked for otherwise.
  void Read(std::function<bool()> on_unit) {
    video->readSource()->getNextFrame(std::span(buffer), [this, on_unit](const FrameInfo& frame) {
      units.emplace_back(AsText(ByteView(buffer.data(), frame.size)));
      if (on_unit()) return video->rtpSource()->Hold();
      Read(on_unit);
    });
  }
  std::string Packet(std::string_view payload) {
    return Interleaved(0, Rtp({.sequence = sequence_, .timestamp = sequence_++}, payload));
  }
  // As the plug-in's loop does, with the session's scheduler.
  bool RunUntil(const std::function<bool()>& done) {
    return RunPassesUntil(
        [&](FdSets& sets) {
          const MonotonicTime start = MonotonicNow();
          ipcam::GetHttpRequestExecutor()->Perform();
          longest_pass = std::max(longest_pass, MonotonicNow() - start);
          return std::max(ipcam::GetHttpRequestExecutor()->PrepareFdSets(sets),
                          scheduler->fdset(sets));
        },
        [&](const FdSets& ready) { scheduler->perform(ready); }, done);
  }

  std::vector<int> codes;
  std::shared_ptr<TransportMediaSubsession> video;
  std::vector<std::string> units;
  MonotonicTime::duration longest_pass{};

 private:
  std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);
  uint16_t sequence_ = 0;
};

// A track whose reader is still busy holds the tunnel as it would hold a socket: the GET pauses,
// and all that came behind the held packet arrives once the reader asks again, an answer among it.
// Here it is a unit of 200,000 bytes in FU-A fragments, then 300 P slices of 1,000 bytes, more than
// the tunnel keeps, then the answer and a key picture.
TEST_F(TunnelWithTrack, KeepsAllThatComesBehindAHeldTrack) {
  Read([this] { return units.size() == 1; });
  const std::string held = "\x65" + std::string(200'000, 'h');
  std::string sent;
  for (size_t at = 1; at < held.size(); at += 60'000) {
    const bool end = at + 60'000 >= held.size();
    const char header = static_cast<char>((at == 1 ? 0x85 : 5) | (end ? 0x40 : 0));
    sent += Packet("\x7C"s + header + held.substr(at, 60'000));
  }
  std::vector<std::string> expected = {held};
  for (int slice = 0; slice < 300; ++slice) {
    expected.push_back("\x41\x9A\x80" + std::string(990, 'p') + std::to_string(1'000'000 + slice));
    sent += Packet(expected.back());
  }
  expected.push_back("\x65\x88\x80");
  sent += "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n" + Packet(expected.back());
  get.Send(sent);

  int passes = 0;
  ASSERT_TRUE(RunUntil([&] { return ++passes > 200; }));
  EXPECT_THAT(units, ElementsAre(held));
  EXPECT_THAT(codes, IsEmpty());

  Read([] { return false; });
  ASSERT_TRUE(RunUntil([&] { return units.size() >= expected.size() && !codes.empty(); }));
  EXPECT_TRUE(units == expected);
  EXPECT_THAT(codes, ElementsAre(0));  // the answer's
}

// The chunks that one pass of the HTTP executor brings share one turn of 10 ms, however cheap each
// is: here every unit takes half a millisecond of the stepped clock, and 600 of them come at once.
TEST_F(TunnelWithTrack, TakesNoMoreThanATurnInAPass) {
  SteppedClock clock(SteppedClock::kFrozen);
  constexpr size_t kPackets = 600;
  Read([&] {
    clock.Step(500us);
    return false;
  });
  std::string sent;
  for (size_t i = 0; i < kPackets; ++i) sent += Packet("\x41\x9A\x80" + std::string(1'000, 'p'));
  get.Send(sent);
  ASSERT_TRUE(RunUntil([&] { return units.size() >= kPackets; }));
  EXPECT_LT(longest_pass, 20ms);
}

}  // namespace
}  // namespace tolvik::test
