#include "host/host_link.h"

#include <algorithm>
#include <cstdio>

#include "host/plugin_instance.h"
#include "util/xml_document.h"

namespace tolvik {
namespace {

constexpr uint32_t kRecordVersion = 1;

HostEventCallback host_callback = nullptr;
ipPluginInstance* plugin_identity = nullptr;

}  // namespace

void ConnectHost(HostEventCallback callback, ipPluginInstance* identity) {
  host_callback = callback;
  plugin_identity = identity;
}

ipPluginInstance& PluginIdentity() { return *plugin_identity; }

uint32_t ModuleId() { return plugin_identity ? plugin_identity->GetModuleId() : kModuleId; }

HostEventRecord MakeHostEvent(EventClass event_class, uint64_t code, const void* payload,
                              size_t length) {
  HostEventRecord record{};
  record.size = sizeof record;
  record.version = kRecordVersion;
  record.payload_length = static_cast<uint32_t>(length);
  record.payload = payload;
  record.source = ModuleId();
  record.event_class = event_class;
  record.event_code = code;
  return record;
}

void SendHostEvent(const HostEventRecord& record) {
  if (!host_callback) return;
  HostEventResult result{.size = sizeof result, .version = kRecordVersion, .error = 0};
  const int32_t status = host_callback(&record, &result);
  if (status != 0 || result.error != 0) {
    std::fprintf(stderr, "%s: event ret %d error %d\n", plugin_identity->GetName().c_str(), status,
                 static_cast<int>(result.error));
  }
}

void SendXmlDocument(const XmlDocument& document, EventClass event_class) {
  SendXmlText(document.PrintCompact(), event_class);
}

void SendXmlText(const std::string& text, EventClass event_class) {
  SendHostEvent(MakeHostEvent(event_class, kXmlDocumentCode, text.c_str(), text.size()));
}

void SendMediaEvent(EventClass kind, const MediaFrame& frame, const VideoDetails& video) {
  HostEventRecord record =
      MakeHostEvent(kind, frame.format | kMediaCodeBit, frame.data.data(), frame.data.size());
  record.source = frame.source.value();
  MediaPart& media = record.media;
  media.size = sizeof media;
  media.version = kRecordVersion;
  media.seconds = frame.time.seconds;
  media.milliseconds = frame.time.milliseconds;
  if (kind == EventClass::kVideoFrame) {
    media.frame_type = video.frame_type;
    media.frame_flags = video.frame_flags;
    media.header_length = std::min(video.codec_header.size(), sizeof media.header);
    std::copy_n(video.codec_header.begin(), media.header_length, media.header);
  }
  SendHostEvent(record);
}

void SendVideoFrame(const MediaFrame& frame, const VideoDetails& video) {
  SendMediaEvent(EventClass::kVideoFrame, frame, video);
}

void SendAudioFrame(const MediaFrame& frame) { SendMediaEvent(EventClass::kAudioFrame, frame, {}); }

void ReleaseHostBuffer(const void* buffer) {
  SendHostEvent(MakeHostEvent(EventClass::kBufferRelease, 0, buffer, 0));
}

}  // namespace tolvik
