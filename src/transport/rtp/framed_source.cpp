/*
 * Holds a reader's one pending request until a frame, closure or withdrawal ends it. getNextFrame
 * stores the buffer and handlers, then calls doGetNextFrame. The derived source answers through
 * afterGetting or handleClosure, which clear the request before they call the handler.
 */
#include "transport/rtp/framed_source.h"

#include <utility>

namespace tolvik::transport {

void FramedSource::getNextFrame(std::span<uint8_t> buffer, FrameHandler on_frame,
                                CloseHandler on_close) {
  Request(buffer, nullptr, std::move(on_frame), std::move(on_close));
}

void FramedSource::getNextFrame(QSRTSP::IMediaBuffer& buffer, FrameHandler on_frame,
                                CloseHandler on_close) {
  Request({buffer.Data(), buffer.Capacity()}, &buffer, std::move(on_frame), std::move(on_close));
}

void FramedSource::Request(std::span<uint8_t> buffer, QSRTSP::IMediaBuffer* growable,
                           FrameHandler on_frame, CloseHandler on_close) {
  buffer_ = buffer;
  growable_ = growable;
  on_frame_ = std::move(on_frame);
  on_close_ = std::move(on_close);
  // Comes last because the source may deliver from inside this call, and needs the request in
  // place.
  doGetNextFrame();
}

std::span<uint8_t> FramedSource::GrowDestination(size_t wanted) {
  if (growable_ && wanted > buffer_.size()) {
    growable_->Reserve(wanted);
    buffer_ = {growable_->Data(), growable_->Capacity()};
  }
  return buffer_;
}

void FramedSource::stopGettingFrames() {
  buffer_ = {};
  growable_ = nullptr;
  on_frame_ = nullptr;
  on_close_ = nullptr;
}

void FramedSource::afterGetting(const FrameInfo& frame) {
  // Moved to a local, as the handler may make a new request or destroy this object; no member is
  // touched after it.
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
