// The parsers and printers of text: addresses, RTSP messages, logins and session descriptions.
#include <gmock/gmock.h>

#include <random>

#include "support/scripted_rtsp_peer.h"
#include "support/subprocess.h"
#include "transport/codec_index.h"
#include "transport/options.h"
#include "transport/rtsp/authenticator.h"
#include "transport/rtsp/de_interleave.h"
#include "transport/rtsp/fields.h"
#include "transport/rtsp/request_urls.h"
#include "transport/sdp/session_description.h"

namespace tolvik::test {
namespace {

using namespace transport;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Pair;
using Strings = std::vector<std::string>;

ContentStreamFragmentUri Uri(std::string_view text) {
  ContentStreamFragmentUri uri;
  EXPECT_EQ(uri.Parse(text), 0) << text;
  return uri;
}

std::string Parts(const ContentStreamUri& uri) {
  return uri.scheme + "|" + uri.user + "|" + uri.password + "|" + uri.host + "|" + uri.port + "|" +
         uri.path + "|" + std::to_string(static_cast<int>(uri.transport_type));
}

TEST(StreamUri, ParsesUrlsAndBarePathsOverAnEarlierAddress) {
  const std::string earlier = "rtspt|old|secret|before|1|x|3";
  const struct {
    const char* text;
    int result;
    std::string parts;
  } cases[] = {
      {"rtsp://10.0.0.5/live?a=1", 0, "rtsp|old|secret|10.0.0.5|0|live?a=1|1"},
      {" udp://cam:8554 \r\n", 0, "udp|old|secret|cam|8554||2"},
      {"rtsphs://u%40:p:@w%2f%@[::1]:443/a/b#c=d", 0, "rtsphs|u@|p:@w/%|[::1]|443|a/b|7"},
      {"RTSP://cam:/p", 0, "RTSP|old|secret|cam|0|p|0"},
      {"/ufirststream", 0, "rtspt|old|secret|before|1|ufirststream|3"},
      {"live?via=rtsp://x", 0, "rtspt|old|secret|before|1|live?via=rtsp://x|3"},
      {"", ContentStreamUri::kEmptyAddress, earlier},
      {"rtsp://u:p@/live", ContentStreamUri::kBadHost, earlier},
      {"rtsp://ca\r\nm/live", ContentStreamUri::kBadHost, earlier},
      {"rtsp://cam:65536/live", ContentStreamUri::kBadPort, earlier},
  };
  for (const auto& [text, result, parts] : cases) {
    ContentStreamFragmentUri uri = Uri("rtspt://old:secret@before:1/x");
    EXPECT_EQ(uri.ParseStreamAddress(text), result) << text;
    EXPECT_EQ(Parts(uri), parts) << text;
    EXPECT_THAT(uri.options, IsEmpty());
  }
}

TEST(StreamUri, PrintsThePortByItsRules) {
  const struct {
    const char* text;
    const char* plain;
    const char* embedded;
  } cases[] = {
      {"rtsp://h:554/live", "rtsp://h/live", "rtsp://h/live"},
      {"rtsp://h:80/live", "rtsp://h/live", "rtsp://h/live"},
      {"rtsp://h:555/", "rtsp://h:555", "rtsp://h:555"},
      {"rtsp://h/live", "rtsp://h/live", "rtsp://h:554/live"},
      {"rtsph://h:555/live", "rtsph://h/live", "rtsph://h:554/live"},
      {"rtsph://h#tunnelport=80", "rtsph://h", "rtsph://h:80"},
      {"rtsph://h#tunnelport=443", "rtsph://h:443", "rtsph://h:443"},
      {"rtsphs://h#tunnelport=443", "rtsphs://h", "rtsphs://h:443"},
  };
  for (const auto& [text, plain, embedded] : cases) {
    ContentStreamFragmentUri uri = Uri(text);
    EXPECT_EQ(uri.ToString(), plain);
    uri.embed_port = true;
    EXPECT_EQ(uri.ToString(), embedded);
  }

  ContentStreamFragmentUri uri = Uri("rtspt://u:p@h:555/live#b=2&a=1");
  uri.embed_credentials = true;
  EXPECT_EQ(uri.ToString(), "rtspt://u:p@h:555/live");
  EXPECT_EQ(uri.ToStringWithOptions(), "rtspt://h:555/live#a=1&#b=2");
  EXPECT_EQ(Uri("rtsph://h:555#tunnelport=81").ToStringWithOptions(), "rtsph://h#tunnelport=81");
  uri.Clear();
  EXPECT_EQ(uri.ToString(), "://:@:");
}

TEST(StreamUri, ReadsOptions) {
  ContentStreamFragmentUri uri = Uri("rtsp://h/p#Transport=TCP&tunnelport=65616#stream=2");
  EXPECT_THAT(uri.options, ElementsAre(Pair("Transport", "TCP"), Pair("stream", "2"),
                                       Pair("tunnelport", "65616")));
  EXPECT_TRUE(uri.IsTransportExplicit() && uri.IsInterleaved() && !uri.IsTunnelled());
  EXPECT_EQ(uri.GetTunnelPort(444), 80);
  std::string key;
  std::string value;
  EXPECT_TRUE(uri.GetOptionAt(1, key, value));
  EXPECT_FALSE(uri.GetOptionAt(3, key, value));
  EXPECT_EQ(key + value, "stream2");

  EXPECT_NE(uri.Parse("rtsp://#a=1"), 0);
  EXPECT_EQ(uri.options.size(), 3U);
  EXPECT_EQ(uri.Parse("rtsp://h/p"), 0);
  EXPECT_THAT(uri.options, IsEmpty());
  EXPECT_FALSE(uri.IsTransportExplicit());

  EXPECT_THAT(Uri("p#a=b=c&x&=y&k=").options, ElementsAre(Pair("", "y"), Pair("k", "")));
  EXPECT_EQ(Uri("rtsp://h#transport=https").transport_type, TransportType::kNone);
  EXPECT_EQ(Uri("rtsphs://h").GetTunnelPort(0), 443);
  EXPECT_EQ(Uri("rtsphs://h").GetTunnelPort(444), 444);
}

TEST(Vocabularies, MapBothWays) {
  std::string scheme;
  TransportTypeToScheme(TransportTypeFromName("tcp"), scheme);
  TransportTypeToScheme(TransportType::kNone, scheme);
  EXPECT_EQ(scheme, "rtspt");

  EXPECT_EQ(CodecNameFromIndex(CodecIndexFromName("H263")), "H264");
  EXPECT_EQ(CodecNameFromIndex(CodecIndexFromName("MP4V-ES")), "MPEG4");
  EXPECT_EQ(CodecIndexFromName("h264"), HostVideoCodec::kInvalid);
  Strings names;
  for (const uint32_t code : {0U, 3U, 4U, 6U, 7U}) names.push_back(CodecNameFromHostCode(code));
  EXPECT_THAT(names, ElementsAre("JPEG", "INVALID", "MPEG4", "H265", "INVALID"));

  Options options("IP=V4,junk,Size=5");
  options.Upsert("IP", "V6");
  EXPECT_THAT(options.values(), ElementsAre(Pair("IP", "V6"), Pair("Size", "5")));
}

// A packet is shown as its channel and its bytes.
Strings Cut(std::string_view stream, size_t read_size, bool after_loss = false) {
  RtpDeInterleave de_interleave;
  de_interleave.AddChannel(0);
  if (after_loss) de_interleave.Resynchronise();
  Strings items;
  std::string held;
  for (size_t at = 0; at < stream.size(); at += read_size) {
    held += stream.substr(at, read_size);
    ByteView rest = AsBytes(held);
    while (const auto item = de_interleave.Next(rest)) {
      using enum RtpDeInterleave::Kind;
      const std::string label = item->kind == kPacket ? std::to_string(item->channel) : "";
      items.push_back(item->kind == kOversized ? "oversized"
                                               : label + std::string(AsText(item->bytes)));
    }
    held.erase(0, held.size() - rest.size());
    EXPECT_LE(held.size(), RtpDeInterleave::kMaxLeftOver);
  }
  return items;
}

TEST(DeInterleave, FindsTheSameItemsWhereverTheReadsEnd) {
  const std::string with_body = "RTSP/1.0 200 OK\r\ncontent-LENGTH:  6 \r\n\r\n$\0\r\n\r\n"s;
  const std::string bare_feeds = "RTSP/1.0 200\nCSeq: 2\n\n";
  const std::string request = "GET_PARAMETER rtsp://h RTSP/1.0\r\nCSeq: 9\r\n\r\n";
  const std::string packet = Rtp({}, "RTSP/1.0 200 OK\r\n\r\n");
  const std::string stream = with_body + "\r\n" + Interleaved(0, packet) + Interleaved(9, "") +
                             bare_feeds + "\n\n" + request + "JUNK line\r\n\xFF" + with_body;
  for (size_t read_size = 1; read_size <= stream.size(); ++read_size) {
    ASSERT_THAT(Cut(stream, read_size),
                ElementsAre(with_body, "0" + packet, "9", bare_feeds, request, with_body))
        << read_size;
  }
}

TEST(DeInterleave, AfterLostBytesPassesOnOnlyWholePackets) {
  std::mt19937 random(1);
  Strings packets;
  std::string stream;
  for (uint16_t i = 0; i < 6; ++i) {
    // Payloads with what looks like the start of a packet, and of a message.
    std::string payload = Interleaved(0, Rtp({}, "decoy")) + "RTSP/ PLAY ";
    while (payload.size() < 200) payload += static_cast<char>(random());
    packets.push_back("0" + Rtp({.sequence = i}, payload));
    stream += Interleaved(0, packets.back().substr(1));
  }
  const size_t packet_size = stream.size() / packets.size();
  for (size_t lost = 1; lost <= packet_size; ++lost) {
    ASSERT_EQ(Cut(stream.substr(lost), 50, true), Strings(packets.begin() + 1, packets.end()));
  }
}

TEST(DeInterleave, SkipsMessagesPastTheLimits) {
  const std::string next = "RTSP/1.0 200 OK\r\n\r\n";
  const std::string long_header = "RTSP/1.0 200 OK\r\nX: " + std::string(20'000, 'x') + "\r\n\r\n";
  const std::string long_body = "RTSP/1.0 200 OK\r\nContent-Length: 99999999999\r\n\r\nbody";
  EXPECT_THAT(Cut(long_header + next + long_body + next, 1000),
              ElementsAre("oversized", next, "oversized", next));
}

TEST(Message, ToleratesWhatCamerasWrite) {
  const RtspMessage message = ParseRtspMessage(
      "RTSP/1.0  200\r\ncseq :  007 \r\nno colon\r\nPublic: A,\r\n  B\r\nCSeq: 8\r\n\r\nbody");
  EXPECT_EQ(message.status.value().code, 200);
  EXPECT_EQ(message.Find("CSeq"), "007");
  EXPECT_EQ(message.Find("PUBLIC"), "A,\r\n  B");
  EXPECT_EQ(message.body, "body");
  EXPECT_EQ(ParseStatusLine("HTTP/2 404 Not Found \r\n").value().reason, "Not Found");
  for (const char* line : {"RTSP/1.0 20 OK", "RTSP/1.0 2x0 OK", "RTSP/1.0", "SIP/2.0 200 OK"}) {
    EXPECT_FALSE(ParseStatusLine(line)) << line;
  }

  const SessionField session = ParseSessionField(" 12\r\x01 34 ; Timeout = 30");
  EXPECT_EQ(session.id, "12 34");
  EXPECT_EQ(session.timeout_seconds, 30U);
  EXPECT_EQ(ParseSessionField("1;timeout=-5").timeout_seconds, 0U);

  const TransportField sound =
      ParseTransportField("RTP/AVP;ssrc=junk; Interleaved=6;server_port=8-11");
  EXPECT_EQ(sound.interleaved, (RtpRtcpPair{6, 7}));
  EXPECT_EQ(sound.server_port, (RtpRtcpPair{8, 11}));
  const TransportField junk =
      ParseTransportField("interleaved=255;server_port=9223372036854775807");
  EXPECT_FALSE(junk.interleaved || junk.server_port);
}

TEST(RequestUrls, FollowTheBaseAndTheControlPath) {
  const std::string stream = StreamUrl(Uri("rtspt://u:p@h:8554/my live?ch=1"));
  ASSERT_EQ(stream, "rtsp://h:8554/my%20live?ch=1");
  const struct {
    const char* fields;
    const char* control;
    std::string url;
  } cases[] = {
      {"", "track1", stream + "/track1"},
      {"", "*", stream},
      {"Content-Base: rtsp://b/x/", "", "rtsp://b/x/"},
      {"Content-Base: rtsp://b/x/", "/trackID=1", "rtsp://b/x/trackID=1"},
      {"Content-Base: rtsp://b/x", "?ctype=video", "rtsp://b/x?ctype=video"},
      {"Content-Base: rtsp://b/x/", "rtsp://c/a\tb", "rtsp://c/a%09b"},
      {"Content-Base: b:554/x", "t", "rtsp://b:554/x/t"},
      {"Content-Base: /x/", "t", "rtsp://h:8554/x/t"},
      {"Content-Location: rtsp://l/\ry", "t\x7F", "rtsp://l/%0Dy/t%7F"},
  };
  for (const auto& [fields, control, url] : cases) {
    const std::string answer = "RTSP/1.0 200 OK\r\n"s + fields + "\r\n\r\n";
    EXPECT_EQ(ControlUrl(BaseUrl(ParseRtspMessage(answer), stream), control), url);
  }
}

std::string Md5Sum(const std::string& text) {
  return RunCommand({"md5sum"}, text).output.substr(0, 32);
}

std::string ClientNonce(const std::string& authorization) {
  const std::string rest = authorization.substr(authorization.find("cnonce=\"") + 8);
  return rest.substr(0, rest.find('"'));
}

// The example of RFC 2617 section 3.5, whose two inner sums are known.
TEST(Authenticator, ComputesDigestsWithAndWithoutQop) {
  const std::string secret = "939e7578ed9e3c518a452acee763bce9";
  const std::string request = "39aff3a2bab6126f332b942af96d3366";
  Authenticator login("Mufasa", "Circle Of Life");
  const auto authorize = [&](const std::string& challenge) {
    EXPECT_TRUE(login.AcceptChallenge({R"(Digest realm="testrealm@host.com", )" + challenge}));
    return login.Authorize("GET", "/dir/index.html");
  };
  const auto response = [&](const std::string& key, const std::string& middle) {
    return "response=\"" + Md5Sum(key + ":" + middle + ":" + request) + "\"";
  };

  EXPECT_EQ(authorize("nonce=n1"), R"(Digest username="Mufasa", realm="testrealm@host.com", )"
                                   R"(nonce="n1", uri="/dir/index.html", )" +
                                       response(secret, "n1"));

  for (const std::string count : {"00000001", "00000002"}) {
    const std::string field = authorize(R"(qop="auth-int, auth", nonce="n2", opaque="o\"")");
    EXPECT_THAT(field, HasSubstr(R"(opaque="o\"", qop=auth, nc=)" + count));
    EXPECT_THAT(field,
                HasSubstr(response(secret, "n2:" + count + ":" + ClientNonce(field) + ":auth")));
  }

  const std::string field = authorize("NONCE = n3, qop=auth, algorithm=MD5-sess");
  const std::string nonce = ClientNonce(field);
  EXPECT_THAT(field, HasSubstr(response(Md5Sum(secret + ":n3:" + nonce),
                                        "n3:00000001:" + nonce + ":auth")));
}

TEST(Authenticator, ChoosesTheBestChallengeThatItCanMeet) {
  const struct {
    std::vector<std::string_view> fields;
    const char* chosen;
  } cases[] = {
      {{"basic"}, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {{R"(Basic realm="Digest nonce=a", Digest nonce=b)"}, R"(nonce="b")"},
      {{"Digest nonce=a, algorithm=SHA-256", "Digest nonce=b, algorithm=MD5"}, R"(nonce="b")"},
      {{"Digest nonce=\"a\r\nPLAY\""}, nullptr},
      {{"Digest nonce=a, qop=auth-int", "Digest realm=r", "Bearer"}, nullptr},
  };
  for (const auto& [fields, chosen] : cases) {
    Authenticator login("Aladdin", "open sesame");
    EXPECT_EQ(login.AcceptChallenge(fields), chosen != nullptr) << fields[0];
    const std::string field = login.Authorize("PLAY", "*");
    EXPECT_TRUE(chosen ? Contains(field, chosen) : field.empty()) << field;
  }
  EXPECT_FALSE(Authenticator().AcceptChallenge({"Basic"}));
}

TEST(SessionDescription, KeepsTheGoodTracksOfASloppyText) {
  const auto session = ParseSessionDescription(
      "t=\no=- junk\r\ns=Door\na=control:*  \n"
      "m=video 0 RTP/AVP 96  \n"
      "a=fmtp:96 Packetization-Mode=1; sprop-parameter-sets=Z0I=,aM4=;;flag\n"
      "a=rtpmap:96  h264/90000\na=control: track1 \n\n"
      "m=video 0 RTP/AVP 97\na=control:no-rtpmap\n"
      "m=application 9 udp wb\na=control:no-rtp\n"
      "m=\n"
      "m=audio 0 RTP/AVP 101 8 0\na=fmtp:8\na=sendonly\n"
      "m=audio 0 RTP/AVP 98\na=rtpmap:98 L16/16000/2\na=rtpmap:99 PCMU/8000\n"
      "m=audio 0 RTP/AVP 10\n"
      "m=application 0 RTP/AVP 107\na=rtpmap:107 vnd.onvif.metadata/0\0"s);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->name + session->control, "Door*");
  Strings tracks;
  for (const TrackDescription& track : session->tracks) {
    const PayloadFormat& format = track.formats[0];
    tracks.push_back(track.medium + " " + format.codec + "/" + std::to_string(format.clock_rate) +
                     "/" + std::to_string(format.channels) + " " + track.control +
                     (track.send_only ? ">" : ""));
  }
  ASSERT_THAT(tracks,
              ElementsAre("video H264/90000/1 track1", "audio PCMA/8000/1 >", "audio L16/16000/2 ",
                          "audio L16/44100/2 ", "application VND.ONVIF.METADATA/90000/1 "));
  EXPECT_EQ(session->tracks[0].formats[0].Parameter("packetization-MODE"), "1");
  EXPECT_EQ(session->tracks[0].formats[0].Parameter("sprop-parameter-sets"), "Z0I=,aM4=");
  EXPECT_EQ(session->tracks[1].lines, "m=audio 0 RTP/AVP 101 8 0\r\na=fmtp:8\r\na=sendonly\r\n");

  std::string many;
  for (size_t i = 0; i < kMaxTracks; ++i) many += "m=audio 0 RTP/AVP 0\n";
  EXPECT_TRUE(ParseSessionDescription(many));
  EXPECT_FALSE(ParseSessionDescription(many + "m=audio 0 RTP/AVP 0\n"));
}

}  // namespace
}  // namespace tolvik::test
