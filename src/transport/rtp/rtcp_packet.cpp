#include "transport/rtp/rtcp_packet.h"

#include <algorithm>

namespace tolvik::transport {
namespace {

constexpr uint8_t kVersion = 2;
constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kSourceDescription = 202;
constexpr uint8_t kCnameItem = 1;

constexpr size_t kReportBlockSize = 24;
constexpr int64_t kMostLost = 0x7FFFFF;  // the field has 24 bits and a sign

void WriteHeader(ByteWriter& writer, uint8_t type, uint8_t count, size_t body_size) {
  writer.U8(kVersion << 6 | count).U8(type).U16(body_size / 4);
}

}  // namespace

std::optional<SenderReport> FindSenderReport(ByteView compound) {
  ByteReader reader(compound);
  while (reader.U8() >> 6 == kVersion) {
    const uint8_t type = reader.U8();
    ByteReader body(reader.Take(4 * reader.U16()));
    if (type != kSenderReport) continue;

    SenderReport report{.ssrc = body.U32(), .ntp_time = uint64_t{body.U32()} << 32};
    report.ntp_time |= body.U32();
    report.rtp_timestamp = body.U32();
    if (body.ok()) return report;
  }
  return std::nullopt;
}

WallTime NtpToWallTime(uint64_t ntp_time) {
  constexpr uint32_t kUnixEpoch = 2'208'988'800;
  // Modulo 2^32, which carries over NTP's wrap in 2036 and gives a time from 1970 to 2106.
  const std::chrono::seconds seconds(static_cast<uint32_t>((ntp_time >> 32) - kUnixEpoch));
  const std::chrono::microseconds fraction((ntp_time & UINT32_MAX) * 1'000'000 >> 32);
  return WallTime(seconds + fraction);
}

std::vector<uint8_t> BuildReceiverReport(uint32_t own_ssrc, const std::optional<ReportBlock>& block,
                                         std::string_view cname) {
  std::vector<uint8_t> bytes;
  ByteWriter writer(bytes);
  WriteHeader(writer, kReceiverReport, block ? 1 : 0, 4 + (block ? kReportBlockSize : 0));
  writer.U32(own_ssrc);
  if (block) {
    writer.U32(block->ssrc).U8(block->fraction_lost).U24(std::min(block->packets_lost, kMostLost));
    writer.U32(block->highest_sequence).U32(block->jitter);
    writer.U32(block->last_sender_report).U32(block->delay_since_sender_report);
  }

  // The items end with one to four zero bytes, at the end of a word.
  const size_t chunk_size = (4 + 2 + cname.size()) / 4 * 4 + 4;
  WriteHeader(writer, kSourceDescription, 1, chunk_size);
  const size_t end = bytes.size() + chunk_size;
  writer.U32(own_ssrc).U8(kCnameItem).U8(cname.size()).Bytes(AsBytes(cname));
  bytes.resize(end);
  return bytes;
}

}  // namespace tolvik::transport
