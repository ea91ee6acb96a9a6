#include "tools/host/streams.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "tools/host/console.h"

namespace tolvik::testbench {

struct StreamFormat {
  uint64_t word;
  const char* kind;
  const char* codec;
  const char* extension;
  std::string_view file_header;
};

namespace {

using namespace std::string_view_literals;

// The smallest header that makes raw samples playable: a Sun audio file of unknown length, mu-law,
// 8000 Hz, one channel.
constexpr std::string_view kAuHeader =
    ".snd\0\0\0\x20\xFF\xFF\xFF\xFF\0\0\0\x01\0\0\x1F\x40\0\0\0\x01\0\0\0\0\0\0\0\0"sv;

constexpr StreamFormat kFormats[] = {
    {0x00, "video", "H.265", "h265"},
    {0x08, "video", "M-JPEG", "mjpeg"},
    {0x20, "video", "MPEG-4", "m4v"},
    {0x40, "video", "H.264", "h264"},
    // The record names no audio codec. The plug-in turns the cameras' PCM and A-law into mu-law.
    {0x80, "audio", "G.711", "au", kAuHeader},
};
constexpr StreamFormat kUnknownFormat = {0, "other", "unknown", "bin"};

const StreamFormat& FormatOf(const HostEventRecord& frame) {
  for (const StreamFormat& format : kFormats) {
    if (frame.event_code == (format.word | kMediaCodeBit)) return format;
  }
  return kUnknownFormat;
}

}  // namespace

Streams::Streams(std::filesystem::path record_folder) : record_folder_(std::move(record_folder)) {
  std::error_code error;
  if (!record_folder_.empty()) std::filesystem::create_directories(record_folder_, error);
  if (error) throw std::system_error(error, "cannot record in " + record_folder_.string());
}

void Streams::Take(const HostEventRecord& frame) {
  const AddressWord source(static_cast<uint32_t>(frame.source));
  const StreamFormat& format = FormatOf(frame);
  Meter& meter = meters_[source.value()];
  if (meter.format == &format) {
    ++meter.frames;
    meter.bytes += frame.payload_length;
  } else {
    meter = {.format = &format, .since = MonotonicNow()};  // the first frame starts the clock
  }
  if (!record_folder_.empty()) Record(source.device(), format, frame);
}

void Streams::Record(int camera, const StreamFormat& format, const HostEventRecord& frame) {
  const std::string path = record_folder_ / ("camera" + std::to_string(camera) + "-" + format.kind +
                                             "." + format.extension);
  Recording& recording = recordings_[path];
  if (recording.frames++ == 0) {
    recording.camera = camera;
    recording.file.open(path, std::ios::binary);
    recording.file << format.file_header;
  }
  recording.file.write(static_cast<const char*>(frame.payload), frame.payload_length);
}

void Streams::PrintStatus() {
  const MonotonicTime now = MonotonicNow();
  for (auto& [source, meter] : meters_) {
    const double seconds = std::chrono::duration<double>(now - meter.since).count();
    char line[128];
    std::snprintf(line, sizeof line, "%s  %-6s %5.1f frames/s %6.0f kbit/s", meter.format->kind,
                  meter.format->codec, meter.frames / seconds, meter.bytes * 8 / seconds / 1000);
    PrintLine(CameraName(AddressWord(source).device()), line);
    meter = {.format = meter.format, .since = now};
  }
}

void Streams::Finish() {
  std::string failed;
  for (auto& [path, recording] : recordings_) {
    recording.file.close();
    if (recording.file) {
      PrintLine(CameraName(recording.camera),
                std::to_string(recording.frames) + " frames written to " + path);
    } else {
      failed = path;
    }
  }
  if (!failed.empty()) throw std::runtime_error("cannot write " + failed);
}

}  // namespace tolvik::testbench
