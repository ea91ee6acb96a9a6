// An H.264 or H.265 access unit under construction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/buffers/byte_block.h"
#include "media/media_types.h"
#include "util/bytes.h"

namespace tolvik {
namespace QS {

// Time stamps are milliseconds since the Unix epoch. The tag is the caller's to interpret.
class IMediaFrame {
 public:
  virtual ~IMediaFrame() = default;

  virtual const uint8_t* GetData() const = 0;
  virtual size_t GetSize() const = 0;
  virtual FrameType GetFrameType() const = 0;
  virtual uint64_t GetTimestamp() const = 0;
  virtual void SetTimestamp(uint64_t timestamp) = 0;
  virtual uint64_t GetTag() const = 0;
  virtual void SetTag(uint64_t tag) = 0;

  // Takes the time stamp, whatever else happens, and appends a start code and `nal`. False leaves
  // the frame as it was when the unit does not fit, and empty when memory ran out or `nal` is null.
  virtual bool AppendNal(ByteView nal, uint64_t timestamp) = 0;
  // The units that did not fit since the last Clear, with their start codes.
  virtual size_t GetSizeLeftOut() const = 0;
  // How many bytes the frame may hold, start codes included.
  virtual size_t GetMaximumSize() const = 0;
  // Until the next Clear, in place of the usual limit.
  virtual void SetMaximumSize(size_t maximum) = 0;
  // Keeps the storage.
  virtual void Clear() = 0;

  ByteView bytes() const { return {GetData(), GetSize()}; }
};

class VideoFrame final : public IMediaFrame {
 public:
  // What a frame holds unless its maker allows more, as the H.264 and H.265 handlers do up to
  // what their output buffer holds.
  static constexpr size_t kMaximumSize = 0x200000;

  explicit VideoFrame(FrameType type) : type_(type) {}

  const uint8_t* GetData() const override { return storage_.data(); }
  size_t GetSize() const override { return size_; }
  FrameType GetFrameType() const override { return type_; }
  uint64_t GetTimestamp() const override { return timestamp_; }
  void SetTimestamp(uint64_t timestamp) override { timestamp_ = timestamp; }
  uint64_t GetTag() const override { return tag_; }
  void SetTag(uint64_t tag) override { tag_ = tag; }
  bool AppendNal(ByteView nal, uint64_t timestamp) override;
  size_t GetSizeLeftOut() const override { return size_left_out_; }
  size_t GetMaximumSize() const override { return maximum_size_; }
  void SetMaximumSize(size_t maximum) override { maximum_size_ = maximum; }
  void Clear() override {
    size_ = size_left_out_ = 0;
    maximum_size_ = kMaximumSize;
  }

 private:
  bool MakeRoom(size_t needed);

  FrameType type_;
  uint64_t timestamp_ = 0;
  uint64_t tag_ = 0;
  ByteBlock storage_;
  size_t size_ = 0;
  size_t size_left_out_ = 0;
  size_t maximum_size_ = kMaximumSize;
};

}  // namespace QS

using FramePtr = std::unique_ptr<QS::IMediaFrame>;

FramePtr MakeVideoFrame(FrameType type);

}  // namespace tolvik
