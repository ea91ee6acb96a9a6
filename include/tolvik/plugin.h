// The contract between a video-management server (the host) and the plug-in: the eight entry
// points and the records that pass through them. docs/host-interface.md tells how to use it.
//
// Members called `host_*` belong to the host; the plug-in neither reads nor writes them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvik {

inline constexpr uint32_t kModuleId = 0x360000;

// Names a source or a target at the host. Device 0 is the plug-in itself.
class AddressWord {
 public:
  static constexpr uint32_t kModuleMask = 0x0FFF0000;
  static constexpr uint32_t kFirstAudioChannel = 16;  // the channels below it are video

  constexpr AddressWord() = default;
  constexpr explicit AddressWord(uint32_t value) : value_(value) {}
  constexpr AddressWord(uint32_t module_id, uint32_t device, uint32_t channel, uint32_t context = 0)
      : value_(context << 28 | (module_id & kModuleMask) | (device & 0xFF) << 8 |
               (channel & 0xFF)) {}

  constexpr uint32_t value() const { return value_; }
  constexpr uint8_t channel() const { return value_ & 0xFF; }
  constexpr uint8_t device() const { return value_ >> 8 & 0xFF; }
  constexpr uint32_t module_id() const { return value_ & kModuleMask; }
  constexpr uint8_t context() const { return value_ >> 28; }

 private:
  uint32_t value_ = 0;
};

// From the plug-in to the host ------------------------------------------------------------------

enum class EventClass : uint64_t {
  kVideoFrame = 1,
  kAudioFrame = 2,
  kStatusDocument = 4,
  kLogLine = 64,
  kConfigurationDocument = 256,
  kBufferRelease = 512,
};

inline constexpr uint64_t kLogLineCode = 0x1000002;
inline constexpr uint64_t kXmlDocumentCode = 0x1000010;
inline constexpr uint64_t kMediaCodeBit = 0x1000000;  // set beside the format word of a frame

enum class LogLevel : uint64_t {
  kTrace = 0,
  kInfo = 25,
  kNotice = 50,
  kError = 75,
  kSevere = 100,
};

struct LogPart {
  uint64_t reserved;
  LogLevel level;
};

struct MediaPart {
  uint32_t size;
  uint32_t version;
  uint64_t reserved0;
  uint64_t seconds;  // since the Unix epoch
  uint16_t milliseconds;
  uint8_t frame_type;  // this and all that follows: video only
  uint8_t frame_flags;
  uint32_t reserved1;
  uint64_t header_length;
  uint8_t header[128];
};

// Everything that the record points to is valid only during the callback.
struct HostEventRecord {
  uint32_t size;
  uint32_t version;
  uint32_t payload_length;
  uint32_t reserved0;
  const void* payload;
  uint64_t source;  // an AddressWord
  uint64_t reserved1;
  EventClass event_class;
  uint64_t event_code;
  union {
    MediaPart media;
    LogPart log;
  };
};

struct HostEventResult {
  uint32_t size;
  uint32_t version;
  uint32_t error;  // the host may set it
};

// Returns 0 for success.
using HostEventCallback = int32_t (*)(const HostEventRecord*, HostEventResult*);

// From the host to the plug-in ------------------------------------------------------------------

inline constexpr int32_t kStatusDone = 0;
inline constexpr int32_t kStatusNotDone = -1;
inline constexpr uint32_t kIoctlConfigure = 2;

struct LoadRequest {
  uint8_t host_bytes[16];
  HostEventCallback callback;
};

struct LoadResult {
  uint8_t host_bytes0[8];
  uint64_t module_id;
  uint64_t version;
  uint64_t secondary_version;
  uint64_t fixed_word0;
  uint64_t ptz_interface_version;
  uint64_t zero_words0[2];
  uint64_t fixed_word1;
  uint64_t zero_words1[2];
  uint8_t host_bytes1[8];
  uint8_t flags[6];
  uint8_t host_bytes2[2];
  int32_t status;
};

// Of Unload, Close and Seek.
struct StatusResult {
  uint8_t host_bytes[8];
  int32_t status;
};

struct OpenResult {
  uint8_t host_bytes[12];
  int32_t status;
};

// Of Read and Write.
struct IoRequest {
  uint8_t host_bytes0[12];
  uint8_t run;  // set for Read, clear for Write
  uint8_t host_bytes1[3];
  uint32_t length;
  uint8_t host_bytes2[4];
  const void* data;
  uint64_t destination;  // an AddressWord in the low half
};

// A buffer that was taken must stay as it is until its kBufferRelease record arrives.
struct IoResult {
  uint8_t host_bytes[24];
  int32_t status;
  uint32_t taken;  // Write only: set to 1 when the data was queued
};

struct IoctlRequest {
  uint8_t host_bytes0[8];
  uint32_t code;
  uint8_t host_bytes1[12];
  uint32_t length;
  uint8_t host_bytes2[4];
  const void* data;
};

struct IoctlResult {
  uint8_t host_bytes[12];
  int32_t status;
  uint32_t taken;
};

static_assert(sizeof(HostEventRecord) == 224 && sizeof(MediaPart) == 168);
static_assert(offsetof(HostEventRecord, payload_length) == 0x08);
static_assert(offsetof(HostEventRecord, payload) == 0x10);
static_assert(offsetof(HostEventRecord, source) == 0x18);
static_assert(offsetof(HostEventRecord, event_class) == 0x28);
static_assert(offsetof(HostEventRecord, event_code) == 0x30);
static_assert(offsetof(HostEventRecord, log.level) == 0x40);
static_assert(offsetof(HostEventRecord, media.size) == 0x38);
static_assert(offsetof(HostEventRecord, media.seconds) == 0x48);
static_assert(offsetof(HostEventRecord, media.milliseconds) == 0x50);
static_assert(offsetof(HostEventRecord, media.frame_type) == 0x52);
static_assert(offsetof(HostEventRecord, media.frame_flags) == 0x53);
static_assert(offsetof(HostEventRecord, media.header_length) == 0x58);
static_assert(offsetof(HostEventRecord, media.header) == 0x60);
static_assert(sizeof(HostEventResult) == 12);
static_assert(offsetof(LoadRequest, callback) == 0x10);
static_assert(offsetof(LoadResult, module_id) == 0x08);
static_assert(offsetof(LoadResult, ptz_interface_version) == 0x28);
static_assert(offsetof(LoadResult, fixed_word1) == 0x40);
static_assert(offsetof(LoadResult, flags) == 0x60);
static_assert(offsetof(LoadResult, status) == 0x68);
static_assert(offsetof(StatusResult, status) == 0x08);
static_assert(offsetof(OpenResult, status) == 0x0C);
static_assert(offsetof(IoRequest, run) == 0x0C);
static_assert(offsetof(IoRequest, length) == 0x10);
static_assert(offsetof(IoRequest, data) == 0x18);
static_assert(offsetof(IoRequest, destination) == 0x20);
static_assert(offsetof(IoResult, status) == 0x18 && offsetof(IoResult, taken) == 0x1C);
static_assert(offsetof(IoctlRequest, code) == 0x08);
static_assert(offsetof(IoctlRequest, length) == 0x18);
static_assert(offsetof(IoctlRequest, data) == 0x20);
static_assert(offsetof(IoctlResult, status) == 0x0C && offsetof(IoctlResult, taken) == 0x10);

}  // namespace tolvik

// Each returns 0 whatever happened: the outcome is the status in the result record.
#pragma GCC visibility push(default)
extern "C" {
int32_t Load(const tolvik::LoadRequest* request, tolvik::LoadResult* result);
int32_t Unload(const void* request, tolvik::StatusResult* result);
int32_t Open(const void* request, tolvik::OpenResult* result);
int32_t Close(const void* request, tolvik::StatusResult* result);
int32_t Read(const tolvik::IoRequest* request, tolvik::IoResult* result);
int32_t Write(const tolvik::IoRequest* request, tolvik::IoResult* result);
int32_t Seek(const void* request, tolvik::StatusResult* result);
int32_t IOCTL(const tolvik::IoctlRequest* request, tolvik::IoctlResult* result);
}
#pragma GCC visibility pop
