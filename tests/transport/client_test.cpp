// The client and the socket transports against a peer that misbehaves on purpose.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "support/scripted_rtsp_peer.h"
#include "support/stepped_clock.h"
#include "transport/link/socket_tools.h"
#include "transport/player.h"
#include "util/numbers.h"

namespace tolvik::test {
namespace {

using namespace transport;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using Strings = std::vector<std::string>;

// Track 0 is H.264 video with the dynamic payload type 96, which needs its rtpmap. Track 1 is
// audio with the static type 0, PCMU, which needs none. The control attributes end up in the URLs
// of SETUP, as /live/video and /live/audio.
constexpr const char* kDescription =
    "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:video\r\n"
    "m=audio 0 RTP/AVP 0\r\na=control:audio\r\n";

// An answer of no bytes, which leaves the request waiting.
std::string Silence(const PeerRequest&) { return ""; }

// A video packet whose one unit is `text` after the letter A.
std::string Video(uint16_t sequence, const std::string& text) {
  // The letter A is 0x41, whose low five bits are 1: the header of an H.264 unit that fills a
  // packet by itself. Readers therefore get the unit with its A in front, such as "Aearly" for
  // "early".
  return Rtp({sequence}, "A" + text);
}

// A player and its peer in one thread: the peer is served from the player's each_pass hook, so it
// moves on only while the player runs. The hook holds a pointer to this object, which must
// therefore stay where it is.
struct Bench {
  explicit Bench(std::string_view scheme = "rtspt", PlayerOptions options = {})
      : player(peer.Url("/live", scheme), WithPeer(std::move(options))) {}

  // Keeps the other options of the test but replaces each_pass, without which no request would be
  // answered.
  PlayerOptions WithPeer(PlayerOptions options) {
    options.each_pass = [this] { peer.Serve(); };
    return options;
  }
  // Returns when all that either side has sent so far has been handled by the other.
  void Settle() { EXPECT_EQ(player.Options().code, 0); }
  // The tests rely on -1 for an empty set. While the RTSP connection is the only socket, the
  // result is its descriptor.
  int HighestWatchedSocket() {
    FdSets sets;
    return player.scheduler.fdset(sets);
  }

  // Declared before the player, whose constructor needs the peer's URL and whose hook uses the
  // peer. It is destroyed after the player for the same reason.
  ScriptedRtspPeer peer{kDescription};
  Player player;
};

TEST(Client, WritesEachCommandAsItShouldBe) {
  Bench bench;
  auto& [peer, player] = bench;
  TransportRTSPClient& client = *player.client;
  EXPECT_FALSE(TransportRTSPClient::createNew(player.link));
  // The line break must not get into the header: with it, the head would end after User-Agent and
  // the fields behind it would be lost.
  client.setUserAgentString("Agent\r\n");
  EXPECT_EQ(player.Options(), (Outcome{0, "DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER"}));
  ASSERT_EQ(player.Describe(), (Outcome{0, kDescription}));
  const TransportMediaSession& session = *player.session;
  // Before the first SETUP there is no session to end. The result 0 stands for a request that was
  // not sent, and it uses up no CSeq: the SETUP that follows has number 3.
  EXPECT_EQ(client.sendTeardownCommand(session, {}), 0U);
  ASSERT_EQ(player.SetUp(0).code, 0);
  EXPECT_EQ(client.sessionTimeoutParameter(), 60U);

  // From here on the commands are issued without waiting for answers, so the list below also
  // checks that they leave in the order of the calls.
  client.sendSetupCommand(player.track(1), {});
  client.sendPlayCommand(session, {});
  client.sendPlayCommand(session, {}, {"20240101T000000Z", "20240102T000000Z", -2, 0.5});
  client.sendOptionsCommand(session, {});
  client.sendGetParameterCommand(session, {});
  client.sendGetParameterCommand(session, {}, "jitter");
  client.sendSetParameterCommand(session, {}, "a", "b");
  // Close comes before the answer, so this handler must never run, yet the TEARDOWN itself must
  // still reach the peer.
  client.sendTeardownCommand(session, [](int, const std::string&) { FAIL(); });
  player.Close();
  ASSERT_TRUE(player.RunUntil([&] { return !bench.peer.connected(); }));

  Strings sent;
  for (const PeerRequest& request : peer.requests) sent.push_back(request.head + request.body);
  int cseq = 0;
  // Each call takes the next CSeq. That works because the elements of a braced list are evaluated
  // from left to right, which gives OPTIONS 1 and TEARDOWN 11; as function arguments they could be
  // numbered in any order.
  const auto request = [&](const std::string& method, const char* path, const std::string& rest) {
    return method + " " + bench.peer.Url(path, "rtsp") +
           " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq) + "\r\nUser-Agent: Agent\r\n" + rest;
  };
  const std::string in_session = "Session: 4711\r\n";
  // The lengths that follow include the line end: "jitter" and CRLF make 8 bytes, "a: b" and CRLF
  // make 6.
  const std::string parameters = in_session + "Content-Type: text/parameters\r\nContent-Length: ";
  // The first SETUP has no Session field, since the identifier arrives with its answer; all later
  // requests carry it.
  EXPECT_EQ(
      sent,
      (Strings{
          request("OPTIONS", "/live", "\r\n"),
          request("DESCRIBE", "/live", "Accept: application/sdp\r\n\r\n"),
          request("SETUP", "/live/video", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n"),
          request("SETUP", "/live/audio",
                  in_session + "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n\r\n"),
          request("PLAY", "/live", in_session + "\r\n"),
          request("PLAY", "/live",
                  in_session + "Range: clock=20240101T000000Z-20240102T000000Z\r\nScale: "
                               "-2.000\r\nSpeed: 0.500\r\n\r\n"),
          request("OPTIONS", "/live", in_session + "\r\n"),
          request("GET_PARAMETER", "/live", in_session + "\r\n"),
          request("GET_PARAMETER", "/live", parameters + "8\r\n\r\njitter\r\n"),
          request("SET_PARAMETER", "/live", parameters + "6\r\n\r\na: b\r\n"),
          request("TEARDOWN", "/live", in_session + "\r\n")}));
  EXPECT_THAT(player.errors, IsEmpty());
}

TEST(Client, MatchesAnswersByCSeqAndOutlastsUnansweredKeepAlives) {
  Bench bench;
  auto& [peer, player] = bench;
  ASSERT_EQ(player.Play().code, 0);
  peer.On("GET_PARAMETER", Silence);
  Strings results;
  // Returns the CSeq as text for use in a scripted answer. The handler copies the name because it
  // runs after this call has returned.
  const auto ask = [&](const std::string& name) {
    return std::to_string(bench.player.client->sendGetParameterCommand(
        *bench.player.session, [&results, name](int code, const std::string& text) {
          results.push_back(name + " " + std::to_string(code) + " " + text);
        }));
  };
  const std::string first = ask("first");
  const std::string second = ask("second");
  // Keep-alives without a handler that are never answered. They must neither use up a limit on
  // waiting requests nor push out the two earlier requests, whose answers are still to come.
  for (int i = 0; i < 200; ++i)
    ASSERT_NE(player.client->sendGetParameterCommand(*player.session, {}), 0U);

  // The first answer matches no request and the second is provisional, so neither may complete
  // anything. The third matches in spite of lower case, zeros and blanks, and its code stands in
  // for the missing reason. The last has no CSeq and bare line feeds, and goes to the oldest
  // request still waiting, which is "first".
  peer.Send("RTSP/1.0 200 OK\r\nCSeq: 9999\r\n\r\n");
  peer.Send("RTSP/1.0 100 Continue\r\nCSeq: " + first + "\r\n\r\n");
  peer.Send("RTSP/1.0 451\r\ncseq:   00" + second + "  \r\n\r\n");
  peer.Send("RTSP/1.0 200 OK\nContent-Length: 2\n\nok");
  bench.Settle();
  EXPECT_THAT(results, ElementsAre("second 451 451", "first 0 ok"));
}

TEST(Client, AnswersTheServersRequests) {
  Bench bench;
  bench.Settle();
  bench.peer.Send("OPTIONS * RTSP/1.0\r\nCSeq: 5\r\n\r\n");
  bench.peer.Send("ANNOUNCE rtsp://x RTSP/1.0\r\nCSeq: 6\r\nContent-Length: 3\r\n\r\nv=0");
  // The first exchange ensures that the client has read both requests, including the body of
  // ANNOUNCE, and the second that the peer has read the client's answers.
  bench.Settle();
  bench.Settle();
  // The peer files whatever it receives under its first word, so the client's answers are found
  // under RTSP/1.0.
  const auto answers = bench.peer.Requests("RTSP/1.0");
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[0].head, "RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n");
  EXPECT_EQ(answers[1].head, "RTSP/1.0 501 Not Implemented\r\nCSeq: 6\r\n\r\n");
}

TEST(Client, KeepsALoginAndFollowsAChangedNonce) {
  Bench bench;
  std::string nonce = "one";
  // Accepts a request only if it carries the current nonce. The challenge has no quotes and no
  // realm, and the client must cope with that.
  bench.peer.On("*", [&](const PeerRequest& request) {
    if (Contains(request.Field("Authorization"), nonce)) return bench.peer.SoundAnswer(request);
    return Answer(request, "401 Unauthorized", "WWW-Authenticate: Digest nonce=" + nonce + "\r\n");
  });
  EXPECT_EQ(bench.player.Options().code, 401) << "without credentials";
  // The login is given this once and is destroyed before the answer arrives, so the requests that
  // follow succeed only if the client has kept the credentials itself.
  EXPECT_EQ(bench.player
                .Await([&](auto handler) {
                  const Authenticator login("user", "word");
                  return bench.player.client->sendOptionsCommand(handler, &login);
                })
                .code,
            0);
  EXPECT_EQ(bench.player.Describe().code, 0);
  // One DESCRIBE means that it was authorized at once, without a refusal first.
  EXPECT_EQ(bench.peer.Requests("DESCRIBE").size(), 1U);
  nonce = "two";
  EXPECT_EQ(bench.player.SetUp(0).code, 0);
  // The first SETUP was refused for its old nonce and the second used the new one. The caller sees
  // only the success.
  EXPECT_EQ(bench.peer.Requests("SETUP").size(), 2U);
}

TEST(Client, FailsARequestWhoseAnswerIsTooLarge) {
  Bench bench;
  bench.peer.description = std::string(70'000, 'x');
  const Outcome outcome = bench.player.Describe();
  EXPECT_EQ(outcome.code, -EMSGSIZE);
  EXPECT_THAT(outcome.text, HasSubstr("65536"));

  bench.peer.description.clear();
  // The loop includes kMaxTracks and so writes 33 tracks, one too many. They take 693 bytes, so it
  // is the number of tracks and not the size that fails here.
  for (size_t i = 0; i <= kMaxTracks; ++i) bench.peer.description += "m=audio 0 RTP/AVP 0\r\n";
  EXPECT_EQ(bench.player.Describe(),
            (Outcome{-EMSGSIZE, "The camera describes more than 32 tracks"}));
}

TEST(Session, CallsASendOnlyTrackABackChannelOnlyWhenOneIsSupported) {
  for (const bool supported : {false, true}) {
    Bench bench("rtspt", {.transport_options = supported ? "backchannel_audio=supported" : ""});
    // With support, the first track is left out, as it offers only type 10, L16; the second
    // becomes the back channel with type 8, PCMA, passing over the 10 in front of it. Without
    // support, all three are ordinary audio with the first type that they list.
    bench.peer.description =
        "m=audio 0 RTP/AVP 10\na=sendonly\nm=audio 0 RTP/AVP 10 8\na=sendonly\nm=audio 0 RTP/AVP "
        "0\n";
    ASSERT_EQ(bench.player.Play().code, 0);
    Strings tracks;
    for (MediaSubsessionIterator all(*bench.player.session); const auto* track = all.next();) {
      tracks.push_back(track->mediumName() + " " + track->codecName() +
                       (track->sink() ? " sink" : ""));
    }
    EXPECT_EQ(tracks, supported ? Strings({"audio_sendonly PCMA sink", "audio PCMU"})
                                : Strings({"audio L16", "audio L16", "audio PCMU"}));
    // The Require field must be in all requests, not just in SETUP, and must be absent when the
    // option is not given.
    for (const PeerRequest& request : bench.peer.requests) {
      EXPECT_EQ(request.Field("Require"), supported ? "www.onvif.org/ver20/backchannel" : "");
    }
  }
}

TEST(Interleaving, UsesTheChannelsThatTheCameraChose) {
  // With rtspu the client asks for UDP, but the camera's answer decides: it must go over to the
  // connection all the same.
  for (const char* scheme : {"rtspt", "rtspu"}) {
    SteppedClock clock;
    Bench bench(scheme);
    bench.peer.On("SETUP", [](const PeerRequest& setup) {
      // The channel pair 7-4 is neither adjacent nor ascending: RTP comes on 7, and RTCP belongs
      // on 4. The second answer names no timeout, and the 30 seconds of the first must stay in
      // force.
      const std::string fields =
          setup.url.ends_with("video")
              ? "Session: 1 ;timeout=30\r\ntransport: RTP/AVP/TCP;interleaved=7-4;ssrc=junk\r\n"
              : "Session: 1\r\nTransport: RTP/AVP/TCP;interleaved=8-9\r\n";
      return Answer(setup, "200", fields);
    });
    // The first packets arrive ahead of the answer to PLAY, and the one on channel 7 must not be
    // lost. Channel 0 belongs to no track and the packet on 4 is not valid RTCP; both are dropped
    // without harm to what follows.
    bench.peer.On("PLAY", [](const PeerRequest& play) {
      return Interleaved(7, Video(1, "early")) + Interleaved(0, Video(2, "never set up")) +
             Interleaved(4, "malformed") + Answer(play, "200 OK", "RTP-Info: url=;seq=x,,\r\n") +
             Interleaved(8, Rtp({.payload_type = 0}, "sound"));
    });
    ASSERT_EQ(bench.player.Play().code, 0);
    EXPECT_EQ(bench.player.client->sessionTimeoutParameter(), 30U);
    // Makes the RTCP of both tracks due without waiting. It must go out on the second channel of
    // each pair, 4 and 9.
    clock.Step(6s);
    ASSERT_TRUE(bench.player.RunUntil([&] { return bench.peer.packets.size() >= 2; }));
    bench.Settle();
    EXPECT_THAT(bench.player.readers[0].units, ElementsAre("Aearly"));
    EXPECT_THAT(bench.player.readers[1].units, ElementsAre("sound"));
    EXPECT_EQ(bench.peer.packets[0].channel, 4);
    EXPECT_EQ(bench.peer.packets[1].channel, 9);
  }
}

TEST(Interleaving, CarriesLargePacketsBothWaysThroughFullSockets) {
  Bench bench;
  ASSERT_EQ(bench.player.Play().code, 0);
  const std::string large(65'000, 'x');
  // Counts the packets taken before the link refuses one. The peer is not served in this loop, so
  // nothing drains the sockets; the limit of 10,000 keeps the loop from running forever.
  size_t accepted = 0;
  while (bench.player.link->SendInterleaved(AsBytes(large), 1)) ASSERT_LT(++accepted, 10'000U);
  // Now the peer has about 6.5 MB to send as well. Each side must go on reading while its own
  // writing is held up, or both would wait for ever.
  for (uint16_t i = 0; i < 100; ++i) bench.peer.Send(Interleaved(0, Video(i, large)));

  const auto large_packets = [&] {
    return static_cast<size_t>(
        std::count_if(bench.peer.packets.begin(), bench.peer.packets.end(),
                      [&](const PeerPacket& packet) { return packet.bytes == large; }));
  };
  // Counts whole packets that are unchanged, so an accepted packet may not be cut and the refused
  // one may not leave a part of itself in the stream.
  ASSERT_TRUE(bench.player.RunUntil([&] { return large_packets() == accepted; }));
  bench.Settle();
  EXPECT_TRUE(bench.player.readers[0].units == Strings(100, "A" + large));
}

TEST(Connection, ThatIsRefusedOrImpossibleFailsTheRequestFromTheScheduler) {
  // Bound but never listening: connections to its port are refused, and no other process can take
  // the port while the descriptor is open.
  UniqueFd bound(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in address{.sin_family = AF_INET, .sin_addr = {::inet_addr(kLoopback)}};
  ASSERT_EQ(::bind(bound.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(LocalPort(bound.get()));

  Player refused(url);
  const Outcome expected{-ECONNREFUSED, "Cannot connect to 127.0.0.1: Connection refused"};
  EXPECT_EQ(refused.Options(), expected);
  EXPECT_THAT(refused.errors, ElementsAre(expected));

  Player starved(url);
  EXPECT_EQ(starved
                .Await([&](auto handler) {
                  // Lowering the soft limit to 0 makes the next socket call fail with EMFILE. The
                  // hard limit stays, so the old value can be restored at once, before the test or
                  // the player needs another descriptor.
                  rlimit limit{};
                  ::getrlimit(RLIMIT_NOFILE, &limit);
                  const rlimit none{0, limit.rlim_max};
                  ::setrlimit(RLIMIT_NOFILE, &none);
                  const unsigned cseq = starved.client->sendOptionsCommand(handler);
                  ::setrlimit(RLIMIT_NOFILE, &limit);
                  // The failure must not be reported from inside the call, whose caller does not
                  // have its CSeq yet. The handler and the error callback get it later, from the
                  // scheduler.
                  EXPECT_THAT(starved.errors, IsEmpty());
                  return cseq;
                })
                .code,
            -EMFILE);
  EXPECT_EQ(starved.errors.size(), 1U);
}

TEST(Connection, ThatEndsIsReportedOnceAndLeavesTheSets) {
  enum Ending { kClosed, kReset, kMetBySending };
  for (const Ending ending : {kClosed, kReset, kMetBySending}) {
    Bench bench;
    ASSERT_EQ(bench.player.Play().code, 0);
    const Outcome outcome = bench.player.Await([&](auto handler) {
      // The peer goes away before the request is made, so no answer can come and the handler has
      // to be called with the failure.
      ending == kClosed ? bench.peer.Close() : bench.peer.CloseWithReset();
      const unsigned cseq = bench.player.client->sendOptionsCommand(handler);
      if (ending == kMetBySending) {
        // The link accepts data until the reset has arrived, hence the repetition. The client then
        // learns of the end from a failed write and not from a read.
        EXPECT_TRUE(
            WaitUntil([&] { return !bench.player.link->SendInterleaved(AsBytes("x"), 1); }));
      }
      return cseq;
    });
    EXPECT_EQ(outcome.code, -ENOTCONN);
    EXPECT_EQ(bench.player.Options().text, "not sent");
    // Gives a second report the chance to appear. A dead socket left in the sets would also be
    // ready at once in each select and keep the loop spinning.
    bench.player.RunOnePass();
    EXPECT_EQ(bench.player.errors.size(), 1U);
    EXPECT_EQ(bench.HighestWatchedSocket(), -1);
  }
}

TEST(Connection, NeverShrinksTheKernelsReceiveBuffer) {
  const auto buffer_size = [](const std::string& options) {
    Bench bench("rtspt", {.transport_options = options});
    // The socket is opened by the first request, so one has to be sent before there is a buffer to
    // look at.
    bench.player.client->sendOptionsCommand({});
    int size = 0;
    socklen_t length = sizeof size;
    EXPECT_EQ(::getsockopt(bench.HighestWatchedSocket(), SOL_SOCKET, SO_RCVBUF, &size, &length), 0);
    return size;
  };
  const int usual = buffer_size("");
  // 5000 is less than the kernel gives anyway and must change nothing. For the larger request the
  // exact size is not compared, because Linux reports double the value that was set.
  EXPECT_EQ(buffer_size("RBuffSize=5000"), usual);
  EXPECT_GT(buffer_size("RBuffSize=" + std::to_string(usual + 1)), usual);
}

// A camera's UDP ports.
struct UdpCamera {
  // Answers SETUP by repeating the client's transport with its own ports added. The handler keeps
  // a pointer to this object, so it must not be moved and must live as long as the peer can
  // receive a SETUP.
  explicit UdpCamera(Bench& bench) {
    bench.peer.On("SETUP", [this](const PeerRequest& setup) {
      const std::string asked = setup.Field("Transport");
      // The first equals sign is that of client_port, and the number behind it is the RTP port. A
      // second SETUP leaves it alone, so packets keep going to the first track.
      if (client_port == 0) client_port = DecimalOrZero(asked.substr(asked.find('=') + 1));
      return Answer(
          setup, "200 OK",
          "Session: 1\r\nTransport: " + asked + ";server_port=" + ToString(sockets.ports) + "\r\n");
    });
  }

  // Sends from the camera's RTP socket unless a test passes another descriptor, to play a
  // different sender.
  void Send(const std::string& packet, int socket = -1) const {
    const sockaddr_in to{AF_INET, htons(client_port), {::inet_addr(kLoopback)}};
    ASSERT_GT(::sendto(socket < 0 ? sockets.rtp.get() : socket, packet.data(), packet.size(), 0,
                       reinterpret_cast<const sockaddr*>(&to), sizeof to),
              0);
  }

  UdpSocketPair sockets = OpenUdpSocketPair().value();
  uint16_t client_port = 0;  // of the first track
};

// RFC 2326 section 12.39: RTP goes over UDP unless the scheme asks for it in the connection.
TEST(Udp, IsWhatTheSchemesRtspAndRtspuAskFor) {
  for (const char* scheme : {"rtsp", "rtspu"}) {
    SCOPED_TRACE(scheme);
    Bench bench(scheme);
    UdpCamera camera(bench);
    ASSERT_EQ(bench.player.Play().code, 0);
    EXPECT_THAT(bench.peer.Requests("SETUP").at(0).Field("Transport"),
                StartsWith("RTP/AVP;unicast;client_port="));
    camera.Send(Video(1, "1"));
    ASSERT_TRUE(bench.player.RunUntil([&] { return !bench.player.readers[0].units.empty(); }));
  }
}

TEST(Udp, ReordersGivesUpWaitingAndIgnoresStrangers) {
  // With the clock frozen, a slow machine cannot use up the patience for a missing packet before
  // the test steps the clock itself.
  SteppedClock clock(SteppedClock::kFrozen);
  Bench bench("rtspu");
  UdpCamera camera(bench);
  ASSERT_EQ(bench.player.Play().code, 0);
  EXPECT_EQ(camera.client_port % 2, 0);

  const UniqueFd stranger(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  const sockaddr_in elsewhere{.sin_family = AF_INET, .sin_addr = {::inet_addr("127.0.0.2")}};
  ASSERT_EQ(::bind(stranger.get(), reinterpret_cast<const sockaddr*>(&elsewhere), sizeof elsewhere),
            0);

  const std::string large(60'000, 'x');
  camera.Send(Video(1, "1"));
  // It has the number of a packet still to come: if it were accepted, its text would appear in
  // place of the real packet 2.
  camera.Send(Video(2, "forged"), stranger.get());
  camera.Send(Video(5, "5"));
  camera.Send(Video(3, large));
  camera.Send(Video(2, "2"));
  const Strings& units = bench.player.readers[0].units;
  // Packets 1, 2 and 3 come out in order although 2 arrived last. Packet 5 is held back for 4,
  // which never comes, until the patience has run out.
  ASSERT_TRUE(bench.player.RunUntil([&] { return units.size() >= 3; }));
  EXPECT_TRUE(units == Strings({"A1", "A2", "A" + large}));
  clock.Step(PacketOrder::kPatience);
  bench.player.RunOnePass();
  EXPECT_EQ(units.back(), "A5");
}

TEST(Udp, TakesAWholeBurstInOneStep) {
  const SteppedClock clock(SteppedClock::kFrozen);
  Bench bench("rtspu", {.transport_options = "RBuffSize=50000"});
  UdpCamera camera(bench);
  ASSERT_EQ(bench.player.Play().code, 0);
  // More than the default buffer of 208 KiB holds, and less than the least that a request gets.
  constexpr uint16_t kBurst = 150;
  for (uint16_t i = 0; i < kBurst; ++i) camera.Send(Video(i, std::string(1400, 'x')));
  // A busy system delivers late even on loopback: wait for a datagram that was sent after them.
  camera.client_port = camera.sockets.ports.rtcp;
  camera.Send("last");
  ASSERT_TRUE(WaitUntil([&] { return DatagramBatch().Receive(camera.sockets.rtcp.get()) > 0; }));
  // A single pass has to read all 150 datagrams, and the frozen clock means that no limit on time
  // can end it early.
  bench.player.RunOnePass();
  EXPECT_EQ(bench.player.readers[0].units.size(), kBurst);
}

TEST(Burst, ThatIsSlowToHandleIsSpreadOverSeveralSteps) {
  SteppedClock clock(SteppedClock::kFrozen);
  for (const std::string_view scheme : {"rtspt", "rtspu"}) {
    Bench bench(scheme, {.transport_options = "RBuffSize=400000"});
    std::optional<UdpCamera> camera;
    if (scheme == "rtspu") camera.emplace(bench);
    ASSERT_EQ(bench.player.Play().code, 0);
    Reader& reader = bench.player.readers[0];
    // Handling a frame takes 1 ms of the stepped clock, so the whole burst would take 100 ms and
    // the client must break off before its end.
    reader.on_frame = [&] { clock.Step(1ms); };

    constexpr uint16_t kBurst = 100;
    std::string interleaved;
    for (uint16_t i = 0; i < kBurst; ++i) {
      const std::string packet = Video(i, std::string(1400, 'x'));
      if (camera) camera->Send(packet);
      interleaved += Interleaved(0, packet);
    }
    if (!camera) bench.peer.Send(interleaved);
    ASSERT_TRUE(bench.player.RunUntil([&] { return !reader.units.empty(); }));
    EXPECT_LT(reader.units.size(), kBurst) << scheme;
    // The rest must follow although the peer sends nothing more that could wake the client.
    ASSERT_TRUE(bench.player.RunUntil([&] { return reader.units.size() == kBurst; }));
  }
}

// The sanitizers are the judge of this one.
TEST(Callbacks, MayDestroyTheSessionTheClientAndTheTransport) {
  enum Where { kAnswer, kFrame, kLateFrame, kError, kFailedRequest };
  for (const char* scheme : {"rtspt", "rtspu"}) {
    for (const Where where : {kAnswer, kFrame, kLateFrame, kError, kFailedRequest}) {
      SCOPED_TRACE(scheme + std::to_string(where));
      const bool udp = scheme == std::string_view("rtspu");
      Bench bench(scheme);
      Player& player = bench.player;
      std::optional<UdpCamera> camera;
      if (udp) camera.emplace(bench);
      // Taken before Play but after the camera has opened its sockets, so those are in both counts
      // and whatever Play opens must be gone at the end.
      const size_t descriptors = CountOpenDescriptors();
      ASSERT_EQ(player.Play().code, 0);

      int calls = 0;
      // Takes any arguments, so that it can serve as answer handler, error callback and frame
      // callback. Close destroys objects whose methods are still on the stack at that moment.
      const auto close = [&](auto&&...) {
        ++calls;
        player.Close();
      };
      if (where == kError || where == kFailedRequest) bench.peer.Close();
      if (where == kError) player.on_error = close;
      if (where == kFrame || where == kLateFrame) {
        const size_t last = where == kFrame ? 1 : 2;
        player.readers[0].on_frame = [&, last] {
          if (player.readers[0].units.size() >= last) close();
        };
        // An aggregation packet, type 24, with two units of one byte, each behind its two-byte
        // size. The length is given because the text contains zeros. Number 2 is missing, so over
        // UDP this packet first waits in the reordering, and kLateFrame closes the player while a
        // unit of the packet is still undelivered.
        const std::string two_units("\x78\0\1A\0\1A", 7);
        for (const std::string& packet : {Video(1, ""), Rtp({3}, two_units), Video(4, "")}) {
          udp ? camera->Send(packet) : bench.peer.Send(Interleaved(0, packet));
        }
      } else {
        // Two requests wait when the first handler closes the player. The second handler must then
        // not be called, which the count of one checks.
        player.client->sendOptionsCommand(close);
        player.client->sendOptionsCommand(close);
      }

      ASSERT_TRUE(player.RunUntil([&] { return calls > 0 && !bench.peer.connected(); }));
      // One more pass, in which anything still scheduled for the destroyed objects would run.
      player.RunOnePass();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(bench.HighestWatchedSocket(), -1);
      EXPECT_EQ(CountOpenDescriptors(), descriptors);
    }
  }
}

}  // namespace
}  // namespace tolvik::test
