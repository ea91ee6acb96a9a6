/*
 * Takes the records that the plug-in code sends to its host and sorts them into lists by event
 * class. The callback is static and finds its object through one global pointer, which is set
 * before the host is connected and cleared after it is disconnected. Keep, Clear, Snapshot and
 * WaitFor share a mutex, so a test can look while another thread sends.
 */
#include "support/recording_host.h"

#include <algorithm>
#include <ostream>

#include "host/host_link.h"
#include "support/loopback.h"
#include "util/text.h"

namespace tolvik::test {
namespace {

RecordingHost* current_host = nullptr;

Frame ToFrame(const HostEventRecord& record) {
  const auto* data = static_cast<const uint8_t*>(record.payload);
  const MediaPart& media = record.media;
  // The payload is copied, so the frame does not depend on the sender's buffer after the callback.
  // The two parts of the time are joined: 12 seconds and 34 milliseconds give 12034.
  return {.source = AddressWord(static_cast<uint32_t>(record.source)),
          .code = record.event_code,
          .unix_milliseconds = static_cast<int64_t>(media.seconds * 1000 + media.milliseconds),
          .type = media.frame_type,
          .flags = media.frame_flags,
          .data = {data, data + record.payload_length}};
}

}  // namespace

void PrintTo(const LogLine& line, std::ostream* out) {
  *out << '[' << static_cast<int>(line.level) << "] " << line.text;
}

size_t Records::CountLogged(std::string_view part) const {
  // A line counts once, however often it contains `part`.
  return std::count_if(log.begin(), log.end(),
                       [&](const LogLine& line) { return Contains(line.text, part); });
}

size_t Records::CountEvents(std::string_view part) const {
  return std::count_if(events.begin(), events.end(),
                       [&](const std::string& document) { return Contains(document, part); });
}

RecordingHost::RecordingHost(ipPluginInstance* identity) {
  current_host = this;
  ConnectHost(Callback, identity ? identity : &default_identity_);
}

RecordingHost::~RecordingHost() {
  ConnectHost(nullptr, nullptr);
  current_host = nullptr;
}

int32_t RecordingHost::Callback(const HostEventRecord* record, HostEventResult*) {
  current_host->Keep(*record);
  return 0;
}

void RecordingHost::Clear() {
  const std::lock_guard lock(mutex_);
  // Assigns the Records base alone, since the mutex beside it cannot be assigned.
  static_cast<Records&>(*this) = {};
}

Records RecordingHost::Snapshot() const {
  const std::lock_guard lock(mutex_);
  // Copies just the Records part, and the copy is complete before the lock is released.
  return *this;
}

bool RecordingHost::WaitFor(const std::function<bool(const Records&)>& condition,
                            std::chrono::milliseconds limit) const {
  return WaitUntil(
      [&] {
        // Held for one look and released during the sleep, or Keep could not add what is awaited.
        // The condition runs under the lock, so it must not call Clear, Snapshot or WaitFor on
        // this host.
        const std::lock_guard lock(mutex_);
        return condition(*this);
      },
      limit);
}

void RecordingHost::Keep(const HostEventRecord& record) {
  const std::lock_guard lock(mutex_);
  const auto* text = static_cast<const char*>(record.payload);
  switch (record.event_class) {
    case EventClass::kLogLine:
      // Log text is read up to its terminating null, while the documents below go by
      // payload_length.
      log.push_back({record.log.level, text});
      break;
    case EventClass::kConfigurationDocument:
      configuration.emplace_back(text, record.payload_length);
      break;
    case EventClass::kStatusDocument:
      events.emplace_back(text, record.payload_length);
      break;
    case EventClass::kVideoFrame:
      video.push_back(ToFrame(record));
      break;
    case EventClass::kAudioFrame:
      audio.push_back(ToFrame(record));
      break;
    case EventClass::kBufferRelease:
      // Only the address is recorded; the buffer behind it is not read.
      released.push_back(record.payload);
      break;
  }
}

}  // namespace tolvik::test
