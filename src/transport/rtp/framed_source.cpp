#include "transport/rtp/framed_source.h"

#include <utility>

namespace tolvik::transport {

void FramedSource::getNextFrame(std::span<uint8_t> buffer, FrameHandler on_frame,
                                CloseHandler on_close) {
  buffer_ = buffer;
  on_frame_ = std::move(on_frame);
  on_close_ = std::move(on_close);
  doGetNextFrame();
}

void FramedSource::stopGettingFrames() {
  buffer_ = {};
  on_frame_ = nullptr;
  on_close_ = nullptr;
}

void FramedSource::afterGetting(const FrameInfo& frame) {
  const FrameHandler on_frame = std::move(on_frame_);
  stopGettingFrames();
  if (on_frame) on_frame(frame);
}

void FramedSource::handleClosure() {
  const CloseHandler on_close = std::move(on_close_);
  stopGettingFrames();
  if (on_close) on_close();
}

}  // namespace tolvik::transport
