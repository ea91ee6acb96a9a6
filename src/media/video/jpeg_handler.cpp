#include "media/video/jpeg_handler.h"

#include <string_view>

namespace tolvik {
namespace {

using namespace std::string_view_literals;

// ITU-T T.81 table B.1.
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kBaselineFrame = 0xC0;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr std::string_view kStartOfImage = "\xFF\xD8";

bool IsJfif(ByteView image) {
  const std::string_view text = AsText(image);
  return text.size() > 12 && text.starts_with(kStartOfImage) && text.substr(6, 5) == "JFIF\0"sv;
}

// What follows the length of the baseline frame header, or nothing. It goes from segment to
// segment because a quantisation table or a thumbnail can hold the marker's two bytes as well.
ByteView FindBaselineFrameHeader(ByteView image) {
  ByteReader reader(image.subspan(kStartOfImage.size()));
  while (reader.U8() == kMarkerPrefix) {
    uint8_t marker = reader.U8();
    while (marker == kMarkerPrefix) marker = reader.U8();  // fill bytes
    const uint16_t length = reader.U16();
    if (marker == kBaselineFrame) return reader.rest();
    if (marker == kStartOfScan || length < sizeof length) break;
    reader.Skip(length - sizeof length);
  }
  return {};
}

}  // namespace

JpegPacketHandler::JpegPacketHandler(MediaBuffer& output)
    : VideoMediaSessionPacketHandler(output, nullptr, CodecType::kJpeg,
                                     {.bytes_per_pixel = 0.3, .minimum = 76'800}) {
  SetFrameRate(kDefaultFrameRate);
}

size_t JpegPacketHandler::ProcessPayload(ByteView image, uint64_t timestamp) {
  MarkReady();
  StampFrame(timestamp, pending_tag());
  ParseJpegSize(image);
  return image.size();
}

void JpegPacketHandler::ParseJpegSize(ByteView image) {
  if (!IsJfif(image)) return;
  ByteReader header(FindBaselineFrameHeader(image));
  header.Skip(1);  // the sample precision
  const uint16_t lines = header.U16();
  const uint16_t samples_per_line = header.U16();
  if (header.ok()) SetPictureSize(samples_per_line, lines);
}

}  // namespace tolvik
