// The way to the host: its event callback, and a sender for each kind of record.
#pragma once

#include <cstdint>
#include <string>

#include "tolvik/plugin.h"
#include "util/bytes.h"
#include "util/clock.h"

namespace tolvik {

class ipPluginInstance;
class XmlDocument;

// Until this is called, and after a call with a null callback, records are dropped. `identity`
// must outlive its use here.
void ConnectHost(HostEventCallback callback, ipPluginInstance* identity);

// The identity given to ConnectHost.
ipPluginInstance& PluginIdentity();
// Its module identity, or kModuleId when there is none.
uint32_t ModuleId();

// A record of the given kind from the plug-in itself, zero in all else.
HostEventRecord MakeHostEvent(EventClass event_class, uint64_t code, const void* payload,
                              size_t length);

// A record that the host refuses is reported on the standard error stream and not sent again.
void SendHostEvent(const HostEventRecord& record);

void SendXmlDocument(const XmlDocument& document, EventClass event_class);
// For a document that is printed already.
void SendXmlText(const std::string& text, EventClass event_class);

struct MediaFrame {
  ByteView data;
  AddressWord source;
  TimeStamp time;
  uint32_t format = 0;
};

struct VideoDetails {
  uint8_t frame_type = 0;
  uint8_t frame_flags = 0;
  ByteView codec_header;  // the host gets its first 128 bytes
};

void SendMediaEvent(EventClass kind, const MediaFrame& frame, const VideoDetails& video);
void SendVideoFrame(const MediaFrame& frame, const VideoDetails& video);
void SendAudioFrame(const MediaFrame& frame);

// Hands back a buffer that Write or IOCTL took.
void ReleaseHostBuffer(const void* buffer);

}  // namespace tolvik
