// A source of frames that its reader asks for one at a time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "media/buffers/media_buffer.h"
#include "util/clock.h"

namespace tolvik::transport {

struct FrameInfo {
  size_t size = 0;             // bytes at the start of the reader's buffer
  size_t truncated_bytes = 0;  // that did not fit
  WallTime presentation_time;
  std::chrono::microseconds duration{0};  // 0 when it is not known
  uint32_t rtp_timestamp = 0;             // of the packets that it came in, where there were any
};

class FramedSource {
 public:
  using FrameHandler = std::function<void(const FrameInfo&)>;
  using CloseHandler = std::function<void()>;

  FramedSource() = default;
  FramedSource(const FramedSource&) = delete;
  FramedSource& operator=(const FramedSource&) = delete;
  virtual ~FramedSource() = default;

  // Asks for one frame, in place of any earlier request. The frame is put together in `buffer`,
  // which must stay where it is until a handler is called or the request is withdrawn. To miss
  // nothing, ask again from inside `on_frame`: what arrives while nobody asks is discarded.
  void getNextFrame(std::span<uint8_t> buffer, FrameHandler on_frame, CloseHandler on_close = {});
  // The same into a buffer that grows, up to its maximum, to take a frame larger than it is.
  void getNextFrame(QSRTSP::IMediaBuffer& buffer, FrameHandler on_frame,
                    CloseHandler on_close = {});
  void stopGettingFrames();
  bool isCurrentlyAwaitingData() const { return on_frame_ != nullptr; }

 protected:
  // A request has been made. It may be met at once or later.
  virtual void doGetNextFrame() = 0;

  // The reader's buffer; empty while nobody asks.
  std::span<uint8_t> destination() const { return buffer_; }
  // Lets the reader's buffer grow to `wanted` bytes where it can, keeping what it holds, and
  // returns it.
  std::span<uint8_t> GrowDestination(size_t wanted);
  // Each ends the request, if there is one, and calls its handler, which may ask again or destroy
  // the source.
  void afterGetting(const FrameInfo& frame);
  void handleClosure();

 private:
  void Request(std::span<uint8_t> buffer, QSRTSP::IMediaBuffer* growable, FrameHandler on_frame,
               CloseHandler on_close);

  std::span<uint8_t> buffer_;
  QSRTSP::IMediaBuffer* growable_ = nullptr;  // behind buffer_, where it can grow
  FrameHandler on_frame_;
  CloseHandler on_close_;
};

}  // namespace tolvik::transport
