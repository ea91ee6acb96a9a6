// Streams that cameras frame otherwise than the RFCs ask, or in forms that the standards allow and
// few use, from a scripted camera that packs ffmpeg's clips so. ffmpeg judges the records from the
// first on: it is a key frame, all decode without a message to the pictures or the tone that were
// sent, and at most one picture in ten is missing. Each group of pictures from a later key frame
// decodes so on its own too.
#include <algorithm>
#include <optional>

#include "rtsp/input_bench.h"
#include "rtsp/pictures.h"
#include "support/scripted_rtsp_peer.h"
#include "util/base64.h"
#include "util/numbers.h"

namespace tolvik::test {
namespace {

using namespace std::string_literals;

constexpr uint32_t kTicksPerPicture = 90'000 / 25;
constexpr uint32_t kTicksPerAacUnit = 1024;
constexpr size_t kFragmentSize = 1000;
constexpr size_t kAdtsHeaderSize = 7;
const Bytes kStartCode = {0, 0, 0, 1};
const Bytes kShortStartCode = {0, 0, 1};

enum class Packing {
  // Each picture in one fragmented unit whose content is the picture with start codes, and whose
  // every fragment header names the SPS (H.264) or the VPS (H.265).
  kFragmentsOfAParameterSet,
  // Each picture in one fragmented unit of type 0 whose content begins with what is left of a
  // start code, 00 01, and ends with a start code.
  kFragmentsOfTypeZero,
  // The parameter sets in one aggregated unit, with start codes; the rest one unit a packet.
  kStartCodesInAnAggregate,
  // Each unit in a packet of its own, behind a four-byte start code.
  kEachBehindAStartCode,
  // Each picture in one packet, with the start codes that the encoder wrote.
  kAccessUnitsAsWritten,
  // The parameter sets in the description, in Base64 without its padding, and not in the stream.
  kDescribedWithoutPadding,
  // Every VOP's start code cut between the first two packets of its picture, as 00 00 | 01 B6.
  kStartCodeCut,
  // Each AAC unit behind the ADTS header that the encoder gave it, or one with a checksum.
  kAdts,
  kAdtsWithChecksums,

  // Key pictures framed otherwise, and the other pictures as the RFCs ask: each unit alone in a
  // packet, or in fragments when it is too large for one.
  // The parameter sets and the slices in one fragmented unit whose fragment headers rebuild the
  // header of the first parameter set, with start codes between the units and none in front; the
  // other pictures in fragments however small.
  kPictureInsideAFragmentedParameterSet,
  // Only the parameter sets so.
  kParameterSetsInsideAFragmentedParameterSet,
  // The parameter sets so in one packet, or as one unit of an aggregate.
  kParameterSetsInsideASingleUnit,
  kParameterSetsInsideAnAggregate,
  // The whole picture in one packet with the start codes that the encoder wrote, or in one
  // fragmented unit of type 0 whose content begins 00 00 01.
  kKeyPicturesAsWritten,
  kKeyPicturesInFragmentsOfTypeZero,
  // Every group of pictures (two, or as many as the case says) in one packet, as the encoder wrote
  // them.
  kGroupsOfPicturesAsWritten,

  // Every unit as the RFCs ask: alone in a packet, or in fragments when it is too large for one.
  kAsTheRfcsAsk,
  // The same, but for a PPS of another stream in a packet of its own, behind a start code, ahead of
  // the first picture, and with none in front of any key picture but the first: its PPS, of the
  // same id as the other, is the one that all key pictures need.
  kAnOlderPpsInAByteStream,
  // As the RFCs ask, but each parameter set only where it first comes or changes, as cameras do
  // that send them as a stream starts: alone in a packet, or all of them in one aggregate.
  kParameterSetsWhenTheyChange,
  kParameterSetsWhenTheyChangeInAnAggregate,
  // Parameter sets only in the description, and groups of pictures in a payload behind start codes.
  kDescribedGroupsAsWritten,
};

struct FramingCase {
  const char* name;
  Packing packing;
  VideoCodec codec = VideoCodec::kH264;  // for video
  ClipOptions clip;
  size_t group = 2;  // for kGroupsOfPicturesAsWritten
  // The pictures of a second encoding that follow those of `clip`.
  std::optional<ClipOptions> then;
};

Bytes Be16(size_t value) { return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}; }

// As x264 writes an access unit: four bytes of start code in front of its first unit, and three in
// front of the others.
Bytes AsWritten(const Picture& units) {
  Bytes bytes;
  for (const Bytes& unit : units) {
    bytes = Join({bytes, bytes.empty() ? kStartCode : kShortStartCode, unit});
  }
  return bytes;
}

// As the cameras that hide units inside another write them: the first unit with no start code in
// front, four bytes of start code in front of the second, and three in front of the others.
Bytes Inside(const Picture& units) {
  Bytes bytes;
  for (size_t n = 0; n < units.size(); ++n) {
    bytes = Join({bytes, n == 0 ? Bytes{} : n == 1 ? kStartCode : kShortStartCode, units[n]});
  }
  return bytes;
}

std::string Unpadded(const Bytes& unit) {
  std::string text = Base64Encode(unit);
  while (text.ends_with('=')) text.pop_back();
  return text;
}

class Camera {
 public:
  void Send(uint32_t timestamp, ByteView payload, bool marker = false) {
    const RtpHeader header{.sequence = sequence_++, .timestamp = timestamp, .marker = marker};
    packets.push_back(Interleaved(0, Rtp(header, AsText(payload))));
  }

  // RFC 6184 section 5.8 and RFC 7798 section 4.4.3, with `header` for the payload header.
  void SendFragments(uint32_t timestamp, const Bytes& header, uint8_t type, ByteView content,
                     bool ends_picture = true) {
    for (size_t at = 0; at < content.size(); at += kFragmentSize) {
      const bool last = at + kFragmentSize >= content.size();
      const uint8_t fragment_header = (at == 0 ? 0x80 : 0) | (last ? 0x40 : 0) | type;
      const ByteView data = content.subspan(at, std::min(kFragmentSize, content.size() - at));
      Send(timestamp, Join({header, {fragment_header}, {data.begin(), data.end()}}),
           last && ends_picture);
    }
  }

  // Fragments whose headers rebuild the header of `first`, and whose content is what follows it.
  void SendFragmentsOf(VideoCodec codec, uint32_t timestamp, const Bytes& first, ByteView rest,
                       bool ends_picture) {
    const Bytes header = IsH264(codec)
                             ? Bytes{static_cast<uint8_t>((first[0] & 0xE0) | 28)}
                             : Bytes{static_cast<uint8_t>((first[0] & 0x81) | 49 << 1), first[1]};
    SendFragments(timestamp, header, static_cast<uint8_t>(NalType(codec, first)), rest,
                  ends_picture);
  }

  // As the RFCs ask: alone in a packet, or in fragments when it is too large for one or
  // `fragmented`.
  void SendUnit(VideoCodec codec, uint32_t timestamp, const Bytes& unit, bool ends_picture,
                bool fragmented = false) {
    if (unit.size() <= kFragmentSize && !fragmented) return Send(timestamp, unit, ends_picture);
    const size_t header_size = IsH264(codec) ? 1 : 2;
    SendFragmentsOf(codec, timestamp, unit, ByteView(unit).subspan(header_size), ends_picture);
  }

  std::string description;
  std::vector<std::string> packets;
  bool padding_left_out = false;  // so that the case shows what it is meant to

 private:
  uint16_t sequence_ = 0;
};

std::string VideoDescription(const std::string& encoding, const std::string& parameters) {
  return "v=0\r\ns=Porch\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 " + encoding +
         "/90000\r\na=fmtp:96 " + parameters + "\r\na=control:v\r\n";
}

// The parameter sets of the first picture, for the description.
std::string SpropWithoutPadding(VideoCodec codec, const Picture& picture, Camera& camera) {
  std::vector<std::string> texts(3);
  for (const Bytes& unit : picture) {
    if (!IsParameterSet(codec, unit)) continue;
    camera.padding_left_out |= Base64Encode(unit).ends_with('=');
    std::string& text = texts[IsH264(codec) ? 0 : NalType(codec, unit) - 32];
    text += (text.empty() ? "" : ",") + Unpadded(unit);
  }
  if (IsH264(codec)) return "sprop-parameter-sets=" + texts[0];
  return "sprop-vps=" + texts[0] + ";sprop-sps=" + texts[1] + ";sprop-pps=" + texts[2];
}

// Of a clip that CAVLC codes, where the cases' clips are coded with CABAC (H.264 9.2 and 9.3): key
// pictures that carry it decode to nothing like what was sent.
Bytes OtherPps() {
  for (const Bytes& unit :
       SplitNalUnits(EncodeClip(VideoCodec::kH264, {.pictures = 1, .encoder_params = "cabac=0"}))) {
    if (NalType(VideoCodec::kH264, unit) == 8) return unit;
  }
  ADD_FAILURE() << "no PPS";
  return {};
}

// RFC 6184 section 5.7.1 and RFC 7798 section 4.4.2, for units that share a time.
Bytes Aggregate(VideoCodec codec, const Picture& units) {
  Bytes packet = IsH264(codec) ? Bytes{0x78} : Bytes{0x60, 0x01};
  for (const Bytes& unit : units) packet = Join({packet, Be16(unit.size()), unit});
  return packet;
}

Camera PackNalUnits(VideoCodec codec, Packing packing, const std::vector<Picture>& pictures,
                    size_t group) {
  const bool h264 = IsH264(codec);
  Camera camera;
  Picture sets_sent;  // for kParameterSetsWhenTheyChange
  if (packing == Packing::kAnOlderPpsInAByteStream) camera.Send(0, Join({kStartCode, OtherPps()}));
  std::string sprop;
  if (packing == Packing::kDescribedWithoutPadding ||
      packing == Packing::kDescribedGroupsAsWritten) {
    sprop = ";" + SpropWithoutPadding(codec, pictures[0], camera);
  }
  camera.description = VideoDescription(h264 ? "H264" : "H265", "packetization-mode=1" + sprop);

  for (size_t n = 0; n < pictures.size(); ++n) {
    const auto timestamp = static_cast<uint32_t>(n * kTicksPerPicture);
    const Picture& units = pictures[n];
    Picture parameter_sets;
    Picture others;
    for (const Bytes& unit : units) {
      (IsParameterSet(codec, unit) ? parameter_sets : others).push_back(unit);
    }
    const auto send_each = [&](const Picture& alone, const Bytes& prefix) {
      for (const Bytes& unit : alone)
        camera.Send(timestamp, Join({prefix, unit}), &unit == &alone.back());
    };
    const auto send_as_the_rfcs_ask = [&](const Picture& alone, bool fragmented = false) {
      for (const Bytes& unit : alone) {
        camera.SendUnit(codec, timestamp, unit, &unit == &alone.back(), fragmented);
      }
    };
    Picture slices;
    std::ranges::copy_if(others, std::back_inserter(slices),
                         [&](const Bytes& unit) { return IsSlice(codec, unit); });
    const bool key = !parameter_sets.empty();

    switch (packing) {
      case Packing::kFragmentsOfAParameterSet:
        camera.SendFragments(timestamp, h264 ? Bytes{0x7C} : Bytes{0x62, 0x01}, h264 ? 7 : 32,
                             AnnexB(units));
        break;
      case Packing::kFragmentsOfTypeZero: {
        const Bytes content = Join({AsWritten(units), kStartCode});
        camera.SendFragments(timestamp, {0x1C}, 0, ByteView(content).subspan(2));
        break;
      }
      case Packing::kStartCodesInAnAggregate:
        if (!parameter_sets.empty()) {
          const Bytes unit = AsWritten(parameter_sets);
          camera.Send(timestamp,
                      Join({h264 ? Bytes{0x78} : Bytes{0x60, 0x01}, Be16(unit.size()), unit}));
        }
        send_each(others, {});
        break;
      case Packing::kEachBehindAStartCode:
        send_each(units, kStartCode);
        break;
      case Packing::kAccessUnitsAsWritten:
        camera.Send(timestamp, AsWritten(units), true);
        break;
      case Packing::kDescribedWithoutPadding:
        send_each(others, {});
        break;
      case Packing::kPictureInsideAFragmentedParameterSet:
        if (!key) {
          send_as_the_rfcs_ask(units, true);
        } else {
          // As the header is rebuilt, the first parameter set loses it in the content.
          Picture picture = parameter_sets;
          picture.insert(picture.end(), slices.begin(), slices.end());
          const Bytes inside = Inside(picture);
          camera.SendFragmentsOf(codec, timestamp, parameter_sets[0],
                                 ByteView(inside).subspan(h264 ? 1 : 2), true);
        }
        break;
      case Packing::kParameterSetsInsideAFragmentedParameterSet:
        if (key) {
          const Bytes inside = Inside(parameter_sets);
          camera.SendFragmentsOf(codec, timestamp, parameter_sets[0],
                                 ByteView(inside).subspan(h264 ? 1 : 2), false);
        }
        send_as_the_rfcs_ask(others);
        break;
      case Packing::kParameterSetsInsideASingleUnit:
        if (key) camera.Send(timestamp, Inside(parameter_sets));
        send_as_the_rfcs_ask(others);
        break;
      case Packing::kParameterSetsInsideAnAggregate:
        if (key) {
          const Bytes unit = Inside(parameter_sets);
          camera.Send(timestamp,
                      Join({h264 ? Bytes{0x78} : Bytes{0x60, 0x01}, Be16(unit.size()), unit}));
        }
        send_as_the_rfcs_ask(others);
        break;
      case Packing::kKeyPicturesAsWritten:
        if (key) {
          camera.Send(timestamp, AsWritten(units), true);
        } else {
          send_as_the_rfcs_ask(units);
        }
        break;
      case Packing::kGroupsOfPicturesAsWritten:
        if ((n + 1) % group == 0 || n + 1 == pictures.size()) {
          Bytes payload;
          for (size_t m = n - n % group; m <= n; ++m)
            payload = Join({payload, AsWritten(pictures[m])});
          camera.Send(timestamp, payload, true);
        }
        break;
      case Packing::kAsTheRfcsAsk:
        send_as_the_rfcs_ask(units);
        break;
      case Packing::kDescribedGroupsAsWritten:
        if ((n + 1) % group == 0 || n + 1 == pictures.size()) {
          Bytes payload;
          for (size_t m = n - n % group; m <= n; ++m) {
            Picture rest;
            std::ranges::copy_if(pictures[m], std::back_inserter(rest),
                                 [&](const Bytes& unit) { return !IsParameterSet(codec, unit); });
            payload = Join({payload, AsWritten(rest)});
          }
          camera.Send(timestamp, payload, true);
        }
        break;
      case Packing::kAnOlderPpsInAByteStream: {
        Picture sent;
        std::ranges::copy_if(units, std::back_inserter(sent), [&](const Bytes& unit) {
          return n == 0 || NalType(codec, unit) != 8;
        });
        send_as_the_rfcs_ask(sent);
        break;
      }
      case Packing::kParameterSetsWhenTheyChange:
      case Packing::kParameterSetsWhenTheyChangeInAnAggregate: {
        Picture changed;
        for (const Bytes& unit : parameter_sets) {
          const auto same_type = [&](const Bytes& sent) {
            return NalType(codec, sent) == NalType(codec, unit);
          };
          const auto sent = std::ranges::find_if(sets_sent, same_type);
          if (sent != sets_sent.end() && *sent == unit) continue;
          changed.push_back(unit);
          if (sent == sets_sent.end()) {
            sets_sent.push_back(unit);
          } else {
            *sent = unit;
          }
        }
        if (packing == Packing::kParameterSetsWhenTheyChange) {
          send_as_the_rfcs_ask(changed);
        } else if (!changed.empty()) {
          camera.Send(timestamp, Aggregate(codec, changed));
        }
        send_as_the_rfcs_ask(others);
        break;
      }
      case Packing::kKeyPicturesInFragmentsOfTypeZero:
        if (key) {
          Bytes content;
          for (const Bytes& unit : units) content = Join({content, kShortStartCode, unit});
          camera.SendFragments(timestamp, {0x1C}, 0, content);
        } else {
          send_as_the_rfcs_ask(units);
        }
        break;
      default:
        ADD_FAILURE() << "no packing of NAL units";
    }
  }
  return camera;
}

// Each picture with the headers in front of it, as the encoder wrote them.
std::vector<Bytes> SplitVops(ByteView stream) {
  const std::string vop = "\0\0\1\xB6"s;
  std::vector<Bytes> pictures;
  std::string_view rest = AsText(stream);
  while (!rest.empty()) {
    const size_t end = rest.find("\0\0\1"s, rest.find(vop) + 1);
    const std::string_view picture = rest.substr(0, end);
    pictures.emplace_back(picture.begin(), picture.end());
    rest.remove_prefix(std::min(end, rest.size()));
  }
  return pictures;
}

// The first packet of each picture ends in the middle of its VOP's start code.
Camera PackVops(const std::vector<Bytes>& pictures) {
  Camera camera;
  camera.description = VideoDescription("MP4V-ES", "profile-level-id=1");
  for (size_t n = 0; n < pictures.size(); ++n) {
    const auto timestamp = static_cast<uint32_t>(n * kTicksPerPicture);
    const ByteView picture = pictures[n];
    const size_t cut = AsText(picture).find("\0\0\1\xB6"s) + 2;
    camera.Send(timestamp, picture.first(cut));
    for (size_t at = cut; at < picture.size(); at += kFragmentSize) {
      const size_t size = std::min(kFragmentSize, picture.size() - at);
      camera.Send(timestamp, picture.subspan(at, size), at + size == picture.size());
    }
  }
  return camera;
}

// ISO/IEC 13818-7 section 6.2: the header, then the unit.
struct AdtsFrame {
  ByteView header;
  ByteView unit;
};

std::vector<AdtsFrame> SplitAdts(ByteView stream) {
  std::vector<AdtsFrame> frames;
  for (ByteReader reader(stream); !reader.empty();) {
    const ByteView header = reader.Take(kAdtsHeaderSize);
    const size_t frame_length = ByteReader(header.subspan(3)).U24() >> 5 & 0x1FFF;
    frames.push_back({header, reader.Take(frame_length - kAdtsHeaderSize)});
  }
  return frames;
}

// RFC 3640 in the AAC-hbr mode, each unit behind an ADTS header. A header with a checksum has
// protection_absent clear, and two more bytes that nobody checks here.
Camera PackAdts(const std::vector<AdtsFrame>& frames, bool with_checksums) {
  Camera camera;
  camera.description =
      "v=0\r\ns=Porch\r\nm=audio 0 RTP/AVP 96\r\na=rtpmap:96 MPEG4-GENERIC/8000/1\r\n"
      "a=fmtp:96 streamtype=5;profile-level-id=15;mode=AAC-hbr;sizelength=13;indexlength=3;"
      "indexdeltalength=3;config=1588\r\na=control:a\r\n";
  for (size_t n = 0; n < frames.size(); ++n) {
    Bytes header(frames[n].header.begin(), frames[n].header.end());
    if (with_checksums) {
      const size_t frame_length = kAdtsHeaderSize + 2 + frames[n].unit.size();
      header[1] &= 0xFE;
      header[3] = static_cast<uint8_t>((header[3] & 0xFC) | frame_length >> 11);
      header[4] = static_cast<uint8_t>(frame_length >> 3);
      header[5] = static_cast<uint8_t>((header[5] & 0x1F) | frame_length << 5);
      header = Join({header, {0xC4, 0x5E}});
    }
    const Bytes unit = Join({header, {frames[n].unit.begin(), frames[n].unit.end()}});
    camera.Send(static_cast<uint32_t>(n * kTicksPerAacUnit),
                Join({Be16(16), Be16(unit.size() << 3), unit}), true);
  }
  return camera;
}

// Lossless pictures of noise, in forty slices each: each key picture has some 3.2 MiB, and the
// pictures between them, where the noise stays, a fifteenth of that.
const ClipOptions kLargeKeyPictures = {.width = 1920,
                                       .height = 1080,
                                       .encoder_params = "slices=40:qp=0",
                                       .extra_arguments = {"-vf", "noise=alls=50"}};

const ClipOptions kLargeKeyPicturesOfOneSlice = {.width = 1920,
                                                 .height = 1080,
                                                 .encoder_params = "qp=0",
                                                 .extra_arguments = {"-vf", "noise=alls=50"}};

class Framing : public testing::TestWithParam<FramingCase>, public InputBench {
 protected:
  Framing() {
    each_pass = [this] { peer_.Serve(); };
  }

  // Until the client has handled all that the camera sent.
  const Records& Play(const Camera& camera) {
    peer_.description = camera.description;
    Add(peer_.Url());
    EXPECT_TRUE(RunUntil([&] { return !peer_.Requests("PLAY").empty(); }));
    for (const std::string& packet : camera.packets) peer_.Send(packet);
    // A client that has answered the camera's own request has handled all that came before it.
    peer_.Send("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    EXPECT_TRUE(RunUntil([&] { return !peer_.Requests("RTSP/1.0").empty(); }));
    return host;
  }

 private:
  ScriptedRtspPeer peer_;
};

INSTANTIATE_TEST_SUITE_P(
    OddCameras, Framing,
    testing::Values(
        FramingCase{"H264FragmentsOfAnSps", Packing::kFragmentsOfAParameterSet, VideoCodec::kH264},
        FramingCase{"H264FragmentsOfTypeZero", Packing::kFragmentsOfTypeZero, VideoCodec::kH264},
        FramingCase{"H264StartCodesInAnAggregate", Packing::kStartCodesInAnAggregate,
                    VideoCodec::kH264},
        FramingCase{"H264EachBehindAStartCode", Packing::kEachBehindAStartCode, VideoCodec::kH264},
        FramingCase{"H264AccessUnitsAsWritten", Packing::kAccessUnitsAsWritten, VideoCodec::kH264},
        FramingCase{"H264DescribedWithoutPadding", Packing::kDescribedWithoutPadding,
                    VideoCodec::kH264},
        FramingCase{"H265FragmentsOfAVps", Packing::kFragmentsOfAParameterSet, VideoCodec::kH265},
        FramingCase{"H265StartCodesInAnAggregate", Packing::kStartCodesInAnAggregate,
                    VideoCodec::kH265},
        FramingCase{"H265EachBehindAStartCode", Packing::kEachBehindAStartCode, VideoCodec::kH265},
        FramingCase{"H265AccessUnitsAsWritten", Packing::kAccessUnitsAsWritten, VideoCodec::kH265},
        FramingCase{"H265DescribedWithoutPadding", Packing::kDescribedWithoutPadding,
                    VideoCodec::kH265},
        FramingCase{"Mpeg4StartCodeCut", Packing::kStartCodeCut, VideoCodec::kMpeg4},
        FramingCase{"AacBehindAdts", Packing::kAdts},
        FramingCase{"AacBehindAdtsWithChecksums", Packing::kAdtsWithChecksums},
        // Start codes inside a unit, with none in front.
        FramingCase{"H264PictureInsideAFragmentedSps",
                    Packing::kPictureInsideAFragmentedParameterSet, VideoCodec::kH264},
        FramingCase{"H265PictureInsideAFragmentedVps",
                    Packing::kPictureInsideAFragmentedParameterSet, VideoCodec::kH265},
        FramingCase{"H264ParameterSetsInsideAFragmentedSps",
                    Packing::kParameterSetsInsideAFragmentedParameterSet, VideoCodec::kH264},
        FramingCase{"H265ParameterSetsInsideAFragmentedVps",
                    Packing::kParameterSetsInsideAFragmentedParameterSet, VideoCodec::kH265},
        FramingCase{"H264ParameterSetsInsideASingleUnit", Packing::kParameterSetsInsideASingleUnit,
                    VideoCodec::kH264},
        FramingCase{"H265ParameterSetsInsideASingleUnit", Packing::kParameterSetsInsideASingleUnit,
                    VideoCodec::kH265},
        FramingCase{"H264ParameterSetsInsideAnAggregate", Packing::kParameterSetsInsideAnAggregate,
                    VideoCodec::kH264},
        FramingCase{"H265ParameterSetsInsideAnAggregate", Packing::kParameterSetsInsideAnAggregate,
                    VideoCodec::kH265},
        // Key pictures framed otherwise than the pictures between them.
        FramingCase{"H264KeyPicturesAsWritten", Packing::kKeyPicturesAsWritten, VideoCodec::kH264},
        FramingCase{"H265KeyPicturesAsWritten", Packing::kKeyPicturesAsWritten, VideoCodec::kH265},
        FramingCase{"H264KeyPicturesInFragmentsOfTypeZero",
                    Packing::kKeyPicturesInFragmentsOfTypeZero, VideoCodec::kH264},
        FramingCase{"H264PairsOfPicturesAsWritten", Packing::kGroupsOfPicturesAsWritten,
                    VideoCodec::kH264},
        FramingCase{"H265PairsOfPicturesAsWritten", Packing::kGroupsOfPicturesAsWritten,
                    VideoCodec::kH265},
        // More pictures in one packet than any camera sends, a key picture among them.
        FramingCase{"H264NinePicturesAPacketAsWritten",
                    Packing::kGroupsOfPicturesAsWritten,
                    VideoCodec::kH264,
                    {},
                    9},
        FramingCase{"H264TwelvePicturesAPacketAsWritten",
                    Packing::kGroupsOfPicturesAsWritten,
                    VideoCodec::kH264,
                    {},
                    12},
        FramingCase{"H265TwelvePicturesAPacketAsWritten",
                    Packing::kGroupsOfPicturesAsWritten,
                    VideoCodec::kH265,
                    {},
                    12},
        // A newer PPS of an id replaces the older, whatever the framing of each.
        FramingCase{"H264AnOlderPpsInAByteStream", Packing::kAnOlderPpsInAByteStream,
                    VideoCodec::kH264},
        // Parameter sets that come once, and that every key frame needs.
        FramingCase{"H264ParameterSetsOnce", Packing::kParameterSetsWhenTheyChange,
                    VideoCodec::kH264},
        FramingCase{"H264ParameterSetsOnceInAnAggregate",
                    Packing::kParameterSetsWhenTheyChangeInAnAggregate, VideoCodec::kH264},
        // A PPS of the same id that changes from CABAC to CAVLC as an encoder setting changes.
        FramingCase{"H264PpsChangingMidway",
                    Packing::kParameterSetsWhenTheyChange,
                    VideoCodec::kH264,
                    {},
                    2,
                    ClipOptions{.encoder_params = "cabac=0"}},
        FramingCase{"H264PpsChangingMidwayInAnAggregate",
                    Packing::kParameterSetsWhenTheyChangeInAnAggregate,
                    VideoCodec::kH264,
                    {},
                    2,
                    ClipOptions{.encoder_params = "cabac=0"}},
        // Parameter sets in the description only, and several pictures to a payload, so that a
        // payload holds more than one key picture.
        FramingCase{"H264DescribedTwelveAPacket",
                    Packing::kDescribedGroupsAsWritten,
                    VideoCodec::kH264,
                    {},
                    12},
        FramingCase{"H265DescribedTwelveAPacket",
                    Packing::kDescribedGroupsAsWritten,
                    VideoCodec::kH265,
                    {},
                    12},
        FramingCase{"H264IntraOnlyDescribedTwoAPacket",
                    Packing::kDescribedGroupsAsWritten,
                    VideoCodec::kH264,
                    {.key_interval = 1},
                    2},
        FramingCase{"H265ParameterSetsOnce", Packing::kParameterSetsWhenTheyChange,
                    VideoCodec::kH265},
        FramingCase{"H265ParameterSetsOnceInAnAggregate",
                    Packing::kParameterSetsWhenTheyChangeInAnAggregate, VideoCodec::kH265},
        // Pictures of several slices.
        FramingCase{"H264SlicesEachBehindAStartCode",
                    Packing::kEachBehindAStartCode,
                    VideoCodec::kH264,
                    {.encoder_params = "slices=4"}},
        FramingCase{"H265SlicesEachBehindAStartCode",
                    Packing::kEachBehindAStartCode,
                    VideoCodec::kH265,
                    {.encoder_params = "slices=4:ctu=16"}},
        FramingCase{"H264SlicedKeyPicturesAsWritten",
                    Packing::kKeyPicturesAsWritten,
                    VideoCodec::kH264,
                    {.encoder_params = "slices=4"}},
        // Key pictures of over 3 MiB, larger than the stream's buffer is at first, however they
        // are framed: in forty slices, or in one.
        FramingCase{"H264LargeKeyPicturesInFragmentsOfTypeZero", Packing::kFragmentsOfTypeZero,
                    VideoCodec::kH264, kLargeKeyPictures},
        FramingCase{"H264LargeKeyPicturesAsTheRfcsAsk", Packing::kAsTheRfcsAsk, VideoCodec::kH264,
                    kLargeKeyPictures},
        FramingCase{"H264LargeKeyPicturesOfOneSliceAsTheRfcsAsk", Packing::kAsTheRfcsAsk,
                    VideoCodec::kH264, kLargeKeyPicturesOfOneSlice},
        FramingCase{"H265LargeKeyPicturesOfOneSliceAsTheRfcsAsk",
                    Packing::kAsTheRfcsAsk,
                    VideoCodec::kH265,
                    {.width = 1920,
                     .height = 1080,
                     .encoder_params = "lossless=1",
                     .extra_arguments = kLargeKeyPictures.extra_arguments}}),
    [](const auto& each) { return each.param.name; });

TEST_P(Framing, TheRecordsDecodeToWhatWasSentFromTheFirstOn) {
  const FramingCase& c = GetParam();
  if (c.packing == Packing::kAdts || c.packing == Packing::kAdtsWithChecksums) {
    const Bytes tone = EncodeTone("adts");
    const std::vector<AdtsFrame> frames = SplitAdts(tone);
    const std::vector<Frame>& records =
        Play(PackAdts(frames, c.packing == Packing::kAdtsWithChecksums)).audio;
    ASSERT_EQ(records.size(), frames.size());
    // Each unit goes back behind its header, by the size that the record's AU header gives.
    Bytes rebuilt;
    for (size_t n = 0; n < records.size(); ++n) {
      ByteReader record(records[n].data);
      ASSERT_EQ(record.U16(), 16);
      const ByteView unit = record.Take(record.U16() >> 3);
      ASSERT_TRUE(record.ok() && record.empty()) << n;
      rebuilt = Join({rebuilt,
                      {frames[n].header.begin(), frames[n].header.end()},
                      {unit.begin(), unit.end()}});
    }
    const DecodedAudio decoded = DecodeAudio("aac", rebuilt);
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.samples, DecodeAudio("aac", tone).samples);
    return;
  }

  const Bytes clip = c.then ? Join({EncodeClip(c.codec, c.clip), EncodeClip(c.codec, *c.then)})
                            : EncodeClip(c.codec, c.clip);
  const size_t pictures_sent = c.then ? 24 : 12;
  const DecodedVideo sent = DecodeVideo(c.codec, clip);
  ASSERT_EQ(sent.checksums.size(), pictures_sent);
  Camera camera;
  std::vector<Bytes> sei;
  if (c.codec == VideoCodec::kMpeg4) {
    camera = PackVops(SplitVops(clip));
  } else {
    const std::vector<Picture> pictures = SplitPictures(c.codec, clip);
    ASSERT_EQ(pictures.size(), pictures_sent);
    camera = PackNalUnits(c.codec, c.packing, pictures, c.group);
    if (c.packing == Packing::kDescribedWithoutPadding) {
      ASSERT_TRUE(camera.padding_left_out);
    }
    // Make sure that the encoder did as it was asked.
    const std::string& params = c.clip.encoder_params;
    const size_t slices = params.starts_with("slices=") ? DecimalOrZero(params.substr(7)) : 1;
    for (const Picture& picture : pictures) {
      EXPECT_EQ(std::ranges::count_if(picture, [&](const Bytes& u) { return IsSlice(c.codec, u); }),
                static_cast<ptrdiff_t>(slices));
    }
    if (c.clip.width == kLargeKeyPictures.width) {
      EXPECT_GT(std::ranges::max(pictures[0], {}, &Bytes::size).size(), slices == 1 ? 2U << 20 : 0);
      EXPECT_GT(AnnexB(pictures[0]).size(), slices == 1 ? 2U << 20 : 3U << 20);
      EXPECT_LT(AnnexB(pictures[0]).size(), 4U << 20);
    }
    // SEI units that come alone go to the input as user data.
    if (c.packing == Packing::kEachBehindAStartCode) {
      std::ranges::copy_if(pictures[0], std::back_inserter(sei), [&](const Bytes& unit) {
        return NalType(c.codec, unit) == (IsH264(c.codec) ? 6U : 39U);
      });
      EXPECT_FALSE(sei.empty());
    }
  }

  const std::vector<Frame>& records = Play(camera).video;
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].type, static_cast<uint8_t>(FrameType::kI));
  EXPECT_GE(records.size() * 10, sent.checksums.size() * 9);
  // In decoding order, which is that of display without B pictures, and none twice. Pictures in
  // one packet share its time.
  for (size_t n = 1; n < records.size(); ++n) {
    const bool grouped = c.packing == Packing::kGroupsOfPicturesAsWritten ||
                         c.packing == Packing::kDescribedGroupsAsWritten;
    if (grouped && n % c.group != 0) {
      EXPECT_EQ(records[n].unix_milliseconds, records[n - 1].unix_milliseconds) << n;
    } else {
      EXPECT_GT(records[n].unix_milliseconds, records[n - 1].unix_milliseconds) << n;
    }
  }
  for (const Bytes& unit : sei) {
    EXPECT_THAT(inputs[0]->user_data, testing::Contains(std::string(AsText(unit))));
  }
  const DecodedVideo decoded = DecodeVideo(
      c.codec, c.codec == VideoCodec::kMpeg4 ? Joined(records) : Delimited(c.codec, records));
  EXPECT_EQ(decoded.errors, "");
  const auto count = static_cast<ptrdiff_t>(std::min(records.size(), sent.checksums.size()));
  EXPECT_EQ(decoded.checksums, std::vector(sent.checksums.begin(), sent.checksums.begin() + count));

  // A recording or a viewer may start at any key frame.
  if (c.codec == VideoCodec::kMpeg4 || static_cast<size_t>(count) != records.size()) return;
  const auto is_key = [](const Frame& record) {
    return record.type == static_cast<uint8_t>(FrameType::kI);
  };
  for (auto key = std::find_if(records.begin() + 1, records.end(), is_key); key != records.end();) {
    const auto next = std::find_if(key + 1, records.end(), is_key);
    const auto first = key - records.begin();
    SCOPED_TRACE("from record " + std::to_string(first));
    const DecodedVideo group =
        DecodeVideo(c.codec, Delimited(c.codec, std::vector<Frame>(key, next)));
    EXPECT_EQ(group.errors, "");
    EXPECT_EQ(group.checksums, std::vector(sent.checksums.begin() + first,
                                           sent.checksums.begin() + (next - records.begin())));
    key = next;
  }
}

}  // namespace
}  // namespace tolvik::test
