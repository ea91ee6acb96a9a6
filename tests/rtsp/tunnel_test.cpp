// A supervised input through the HTTP and HTTPS tunnel of GStreamer's RTSP server. Apache stands in
// front of it where a login, a redirect or HTTP/2 is wanted.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdlib>
#include <thread>

#include "rtsp/input_bench.h"
#include "support/ffmpeg.h"
#include "support/rtsp_peer.h"
#include "support/web_server.h"

namespace tolvik::test {
namespace {

using namespace std::chrono_literals;
using testing::_;
using testing::AllOf;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;

// The certificate alone decides between plain and secure: with nullptr the server gets neither a
// certificate nor a key file and speaks HTTP. Tests adjust the returned options before they build
// the peer from them.
RtspOptions Camera(const Certificate* certificate = nullptr) {
  RtspOptions options{.mounts = {{.tracks = {kH264Track, kPcmuTrack}}},
                      .login = RtspLogin::kDigest};
  if (certificate) {
    options.certificate_file = certificate->certificate_file();
    options.key_file = certificate->key_file();
  }
  return options;
}

// The scheme picks the tunnel, rtsphs for HTTPS and rtsph for HTTP. A test passes another password
// than the default one to be refused.
std::string Address(bool secure, uint16_t port, std::string_view path = "/stream",
                    const std::string& password = "sesame") {
  return (secure ? "rtsphs://viewer:" : "rtsph://viewer:") + password +
         "@127.0.0.1:" + std::to_string(port).append(path);
}

// The environment belongs to the whole process, so within the scope this also reaches inputs added
// earlier, at their next connect. SecureTunnel relies on that.
struct VerifyTlsOff {
  VerifyTlsOff() { ::setenv("TOLVIK_VERIFY_TLS", "0", 1); }
  ~VerifyTlsOff() { ::unsetenv("TOLVIK_VERIFY_TLS"); }
};

// Passes connections on to a port, so that a test can cut one.
class Relay {
 public:
  explicit Relay(uint16_t target) : target_(target) {}

  uint16_t port() const { return listener_.port(); }
  // Only towards the client: the server does not learn of it.
  void Cut(size_t connection) { links_.at(connection).client.Reset(); }

  // No thread does this, so bytes move only while a test keeps calling it. One call takes in at
  // most one new client, then passes on what waits in either direction on every link.
  void Pump() {
    // Links stay in the order of acceptance and are not removed, so an index for Cut() keeps its
    // meaning: after a reconnect the new connections are 2 and 3, not 0 and 1.
    if (UniqueFd client = listener_.Accept()) links_.push_back({std::move(client), Dial()});
    for (const auto& [client, server] : links_) {
      SendAll(server.get(), ReceiveAvailable(client.get()));
      SendAll(client.get(), ReceiveAvailable(server.get()));
    }
  }

 private:
  // Cut() resets only the client side. The server descriptor stays open, which is what keeps the
  // server from noticing.
  struct Link {
    UniqueFd client;
    UniqueFd server;
  };

  UniqueFd Dial() const {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address{AF_INET, htons(target_), {htonl(INADDR_LOOPBACK)}};
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    return socket;
  }

  const uint16_t target_;
  Listener listener_;
  std::vector<Link> links_;
};

class EitherTunnel : public testing::TestWithParam<bool> {
 protected:
  // The members below are initialised before this body runs, so the certificate exists by now.
  EitherTunnel() { certificate.Trust(); }

  const bool secure = GetParam();
  const Certificate certificate;
  // Has to stay below secure and certificate: members are initialised in the order of declaration,
  // and this one reads both.
  RtspOptions options = Camera(secure ? &certificate : nullptr);
};

INSTANTIATE_TEST_SUITE_P(Over, EitherTunnel, testing::Bool(),
                         [](const auto& each) { return each.param ? "Https" : "Http"; });

TEST_P(EitherTunnel, BringsMediaDownAndTakesReportsAndKeepAlivesUp) {
  options.session_timeout_seconds = 40;
  const RtspPeer peer(options);
  InputBench bench;
  // Counted with the peer and the bench already up, so that a difference at the end comes from the
  // input.
  const size_t descriptors = CountOpenDescriptors();
  const TestInput& input = bench.Add(Address(secure, peer.port()));
  ASSERT_TRUE(bench.RunUntilFrames(5));
  // Three steps of 8 s make 24 s, past half of the 40 s session timeout, and the frames after each
  // show that the stream goes on.
  for (int step = 0; step < 3; ++step) {
    bench.Step(8s);
    ASSERT_TRUE(bench.RunUntilFrames(3));
  }
  ASSERT_TRUE(bench.RunUntil([&] {
    return !peer.Requests("GET_PARAMETER").empty() && peer.Events(RtspEvent::kRtcp).size() >= 2 &&
           bench.host.audio.size() >= 10;
  }));
  EXPECT_THAT(peer.Requests("GET_PARAMETER"), Each(Field(&RtspEvent::status, 200)));
  EXPECT_THAT(peer.Requests(), Each(Field(&RtspEvent::tunnelled, true)));
  EXPECT_THAT(input.transport_types, ElementsAre(secure ? 7 : 6));
  EXPECT_THAT(input.transport_errors, IsEmpty());

  const DecodedVideo video = DecodeVideo(VideoCodec::kH264, Joined(bench.host.video));
  EXPECT_EQ(video.errors, "");
  EXPECT_EQ(video.checksums.size(), bench.host.video.size());
  const DecodedAudio audio = DecodeAudio("mulaw", Joined(bench.host.audio));
  // Each audio record holds 160 samples, which is 20 ms at the 8 kHz of PCMU.
  EXPECT_EQ(audio.samples.size(), 160 * bench.host.audio.size());
  // 0.8 of full scale is about 26214, so the peak may lie between 24714 and 27714. Mu-law is
  // lossy, hence the margin.
  EXPECT_NEAR(*std::max_element(audio.samples.begin(), audio.samples.end()), 0.8 * 32768, 1500);

  bench.inputs.clear();
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
}

TEST_P(EitherTunnel, KeepsUpInABusyHostWithoutTheTimeOutOfSelect) {
  // About 10 Mbit/s, in some 40 packets a picture.
  options.mounts[0].tracks = {
      "videotestsrc is-live=true pattern=snow ! "
      "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! jpegenc ! rtpjpegpay"};
  const RtspPeer peer(options);
  // A plain fd_set ends at descriptor 1023 on Linux. With everything below 1100 taken, the input's
  // sockets land beyond that. The vector must live as long as the test, or the low numbers become
  // free again.
  const std::vector<UniqueFd> busy = OccupyDescriptorsBelow(1100);
  InputBench bench;
  TestInput& input = bench.Add(Address(secure, peer.port()));
  ipcam::IHttpRequestExecutor& http = *ipcam::GetHttpRequestExecutor();

  // One pass of the host's loop by hand, to learn what the bench would hide: false means that
  // select ran into its time-out without any descriptor being ready.
  const auto pass = [&] {
    FdSets sets;
    const int highest = input.Supervise(sets, 300);
    http.Perform();
    // Both the input and the executor name a highest descriptor, and select wants one more than
    // the larger of them.
    const bool woken = sets.Select(std::max(highest, http.PrepareFdSets(sets)) + 1, kPatience) > 0;
    input.ProcessFdSets(sets);
    return woken;
  };
  while (bench.host.video.size() < 5) ASSERT_TRUE(pass());

  // One late pass makes up for all that it missed, which is more than any single read holds.
  EXPECT_TRUE(WaitUntil([&] {
    // At 10 Mbit/s, 300 ms bring about 375,000 bytes, so the 250,000 asked for leave room for a
    // slow source.
    std::this_thread::sleep_for(300ms);
    // Only what the next pass delivers may count.
    bench.host.video.clear();
    return pass() && Joined(bench.host.video).size() > 250'000;
  }));
}

TEST(SecureTunnel, TakesADoubtfulCertificateOnlyWithVerificationOff) {
  // The first certificate fits the address but is not trusted, the second is trusted but names
  // another host. Either flaw alone must be enough.
  for (const bool other_name : {false, true}) {
    const Certificate certificate(other_name ? "DNS:other.invalid" : "IP:127.0.0.1");
    if (other_name) certificate.Trust();
    const RtspPeer peer(Camera(&certificate));
    InputBench bench;
    const TestInput& input = bench.Add(Address(true, peer.port()));
    ASSERT_TRUE(bench.RunUntil([&] { return !input.transport_errors.empty(); }));
    EXPECT_THAT(input.transport_errors,
                ElementsAre(Pair(
                    60, HasSubstr(other_name ? "no alternative certificate subject name matches"
                                             : "self-signed certificate"))));
    // Even after the silence limit no RTSP request may have reached the camera.
    bench.Step(kSilenceLimit);
    EXPECT_THAT(peer.Requests(), IsEmpty());

    // Ends with each round of the loop, so the second certificate meets verification switched on
    // again.
    const VerifyTlsOff unchecked;
    bench.Step(kReconnectInterval);
    EXPECT_TRUE(bench.RunUntilFrames(1));
  }
}

class TunnelBehindApache : public testing::Test {
 protected:
  // Static, because it supplies the initial value of peer.
  static RtspOptions BehindLogins() {
    RtspOptions options = Camera();
    for (const char* path : {"/basic", "/digest", "/moved"})
      options.mounts.push_back({path, {kH264Track}});
    return options;
  }

  // The order matters: front needs the port of peer for its configuration, and bench, being last,
  // is destroyed first, while both servers still run.
  RtspPeer peer{BehindLogins()};
  // The GET response of a tunnel has no end, so flushpackets makes Apache hand on each piece as it
  // comes instead of collecting it.
  const WebServer front{R"(
    Redirect 302 /moved ${SECURE}/digest
    Redirect 503 /broken
    SetEnv proxy-prefetch-nonblocking 1
    ProxyPassMatch ^(/basic|/digest)$ http://127.0.0.1:)" +
                        std::to_string(peer.port()) + " flushpackets=on"};
  InputBench bench;
};

TEST_F(TunnelBehindApache, LogsInWithBasicAndDigestOverBothVersionsOfHttp) {
  front.certificate().Trust();
  for (const bool secure : {false, true}) {
    for (const std::string path : {"/basic", "/digest"}) {
      SCOPED_TRACE(path + (secure ? " secure" : " plain"));
      const uint16_t port = secure ? front.secure_port() : front.port();
      // Both inputs run side by side on one path, so the refusal of one must not disturb the
      // other.
      const TestInput& refused = bench.Add(Address(secure, port, path, "wrong"));
      const TestInput& admitted = bench.Add(Address(secure, port, path));
      ASSERT_TRUE(bench.RunUntilFrames(3)) << front.AccessLog();
      ASSERT_TRUE(bench.RunUntil([&] { return !refused.transport_errors.empty(); }));
      EXPECT_THAT(admitted.transport_errors, IsEmpty());
      EXPECT_THAT(refused.transport_errors, ElementsAre(Pair(401, "Unauthorized")));
      bench.inputs.clear();
    }
  }
  EXPECT_THAT(front.AccessLog(),
              AllOf(HasSubstr("HTTP/1.1 GET /basic 401"), HasSubstr("HTTP/2.0 GET /digest 401")));
}

TEST_F(TunnelBehindApache, FollowsARedirectToHttpsUnderTheSameVerification) {
  // Unlike the login test, this one does not trust the front's certificate, so the redirect
  // succeeds and the connect behind it fails.
  TestInput& checking = bench.Add(Address(false, front.port(), "/moved"));
  checking.SetDisplayName("Input 2");
  ASSERT_TRUE(bench.RunUntil([&] { return checking.transport_errors.size() == 2; }));
  EXPECT_THAT(checking.transport_errors, ElementsAre(Pair(302, "Found"), Pair(60, _)));
  EXPECT_THAT(bench.host.log, Contains(LogLine{LogLevel::kInfo, "Input 2: Redirected to https"}));

  const VerifyTlsOff unchecked;
  const TestInput& trusting = bench.Add(Address(false, front.port(), "/moved"));
  ASSERT_TRUE(bench.RunUntilFrames(3));
  EXPECT_THAT(trusting.transport_errors, ElementsAre(Pair(302, "Found")));
  // The POST leg has to go straight to where the GET leg was redirected.
  EXPECT_THAT(front.AccessLog(),
              AllOf(HasSubstr("POST /digest 401"), Not(HasSubstr("POST /moved"))));
}

TEST_F(TunnelBehindApache, WaitsForTheReconnectIntervalAfterAnErrorStatus) {
  const TestInput& input = bench.Add(Address(false, front.port(), "/broken"));
  ASSERT_TRUE(bench.RunUntil([&] { return !input.transport_errors.empty(); }));
  bench.Step(kSilenceLimit);
  EXPECT_EQ(bench.host.CountLogged("media session timeout."), 1U);
  EXPECT_THAT(input.transport_errors,
              ElementsAre(Pair(503, "Curl Transport Get Response : Service Unavailable"),
                          Pair(0, "closed")));
  // Neither the 503 nor the session timeout leads to a new attempt by itself; only the interval
  // does.
  EXPECT_EQ(bench.Attempts(), 1U);
  bench.Step(kReconnectInterval);
  EXPECT_EQ(bench.Attempts(), 2U);
}

TEST(BrokenTunnel, RunsIntoTheStreamTimeOutAndComesBackWhicheverLegClosed) {
  const RtspPeer peer(Camera());
  for (const bool get_leg : {true, false}) {
    // A new relay for each round, so that the indexes start at 0 again. It is declared before the
    // bench and thus outlives the inputs.
    Relay relay(peer.port());
    InputBench bench;
    // Pumps the relay before every look at the condition, as otherwise nothing would get through.
    const auto run_until = [&](const std::function<bool()>& done) {
      return bench.RunUntil([&] { return relay.Pump(), done(); });
    };
    // The goal is fixed at the time of the call: with 7 records so far, it waits for 10.
    const auto frames_come = [&] {
      return run_until(
          [&, goal = bench.host.video.size() + 3] { return bench.host.video.size() >= goal; });
    };
    bench.Add(Address(false, relay.port()));
    ASSERT_TRUE(frames_come());

    // The GET leg connects first and is link 0, the POST leg is link 1.
    relay.Cut(get_leg ? 0 : 1);
    // An intact tunnel keeps two transfers active in the shared executor, one for each leg.
    const auto one_leg_left = [] {
      return ipcam::GetHttpRequestExecutor()->GetStatistics().active == 1;
    };
    if (get_leg) {
      ASSERT_TRUE(run_until(one_leg_left));
    } else {
      // It shows only when reports are sent, and the stream goes on until the camera gives it up.
      for (int i = 0; i < 10 && !one_leg_left(); ++i) {
        bench.Step(8s);
        ASSERT_TRUE(frames_come());
      }
      // The loop above may also end after its ten rounds, so the loss still has to be confirmed.
      EXPECT_TRUE(one_leg_left());
      bench.RunPasses(2);
    }
    // Losing a leg does not cause a reconnect at once; that takes the stream timeout below.
    EXPECT_EQ(bench.Attempts(), 1U);
    bench.Step(kSilenceLimit);
    EXPECT_EQ(bench.host.CountLogged("stream timeout."), 1U);
    ASSERT_TRUE(frames_come());
    EXPECT_EQ(bench.Attempts(), 2U);
  }
}

}  // namespace
}  // namespace tolvik::test
