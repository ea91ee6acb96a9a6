// The growable buffer behind a subsession: payloads arrive in it and frames leave from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "media/buffers/byte_block.h"

namespace tolvik {
namespace QSRTSP {

// A buffer does not know how many of its bytes are valid. Growing keeps them but may move them.
class IMediaBuffer {
 public:
  virtual ~IMediaBuffer() = default;

  // The first `wanted` bytes, after growing if need be. Fewer when the maximum size or a lack of
  // memory stands in the way.
  virtual std::span<uint8_t> GetBuffer(size_t wanted) = 0;
  virtual uint8_t* Reserve(size_t wanted) = 0;
  // Null before the first allocation and after Release.
  virtual uint8_t* Data() const = 0;
  virtual size_t Capacity() const = 0;
  virtual void Release() = 0;
};

}  // namespace QSRTSP

class MediaBuffer final : public QSRTSP::IMediaBuffer {
 public:
  // How far beyond a request the buffer grows.
  struct GrowthFactor {
    float value;
  };
  struct GrowthIncrement {
    size_t value;
  };

  MediaBuffer(std::string name, size_t initial_size, size_t maximum_size, GrowthFactor growth);
  MediaBuffer(std::string name, size_t initial_size, size_t maximum_size, GrowthIncrement growth);

  const std::string& name() const { return name_; }
  // The largest capacity that the buffer ever takes.
  size_t maximum_size() const { return maximum_size_; }

  std::span<uint8_t> GetBuffer(size_t wanted) override;
  uint8_t* Reserve(size_t wanted) override { return GetBuffer(wanted).data(); }
  uint8_t* Data() const override { return storage_.data(); }
  size_t Capacity() const override { return storage_.capacity(); }
  void Release() override { storage_.Release(); }

 private:
  size_t CapacityFor(size_t wanted) const;

  std::string name_;
  size_t initial_size_;
  size_t maximum_size_;
  float growth_factor_ = 0;
  size_t growth_increment_ = 0;
  ByteBlock storage_;
};

}  // namespace tolvik
