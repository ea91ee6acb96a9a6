// A packet handler turns the payloads of one subsession into frames for the host, in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "media/buffers/media_buffer.h"
#include "media/media_types.h"

namespace tolvik {

class MediaSessionPacketHandler {
 public:
  MediaSessionPacketHandler(const MediaSessionPacketHandler&) = delete;
  virtual ~MediaSessionPacketHandler() = default;

  // On entry the buffer begins with `size` bytes of payload, on return with the bytes to deliver.
  // Returns their count, 0 for none. The buffer may have grown, and so moved, in between.
  // `timestamp` is in milliseconds since the Unix epoch.
  virtual size_t Process(size_t size, uint64_t timestamp) = 0;
  // Forgets the format that was learnt.
  virtual void Reset() = 0;

  CodecType GetCodecType() const { return codec_type_; }
  CodecType SetCodecType(CodecType type) { return codec_type_ = type; }

  const std::string& codec_name() const { return codec_name_; }
  void SetCodecName(std::string_view name) { UpdateFormat(codec_name_, name); }

  // Raised when something that the handler reports about the format changes; its reader clears it.
  bool format_changed() const { return format_changed_; }
  void MarkFormatChanged() { format_changed_ = true; }
  bool TakeFormatChanged() { return std::exchange(format_changed_, false); }

 protected:
  // The buffer must outlive the handler.
  MediaSessionPacketHandler(MediaBuffer& output, CodecType type)
      : output_(output), codec_type_(type) {}

  MediaBuffer& output() const { return output_; }

  // Empty when the buffer cannot be holding that many bytes.
  std::span<uint8_t> Payload(size_t size) const {
    return {output_.Data(), size <= output_.Capacity() ? size : 0};
  }

  // Puts `prefix` in front of the buffer's first `size` bytes. Returns the new size, or 0 when the
  // buffer cannot grow to it.
  size_t Prepend(std::span<const uint8_t> prefix, size_t size);

  template <typename Field, typename Value>
  void UpdateFormat(Field& field, const Value& value) {
    if (field == value) return;
    field = value;
    MarkFormatChanged();
  }

 private:
  MediaBuffer& output_;
  CodecType codec_type_;
  std::string codec_name_;
  bool format_changed_ = false;
};

// Metadata passes through as it is.
class MetadataPacketHandler final : public MediaSessionPacketHandler {
 public:
  explicit MetadataPacketHandler(MediaBuffer& output);

  size_t Process(size_t size, uint64_t /*timestamp*/) override { return size; }
  void Reset() override {}
};

}  // namespace tolvik
