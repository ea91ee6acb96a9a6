// The parameter sets that go in front of a key picture, so that its frame decodes on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "media/buffers/video_frame.h"
#include "media/h26x/pps_list.h"
#include "util/bytes.h"

namespace tolvik {

// Every set lasts until a newer one of its kind, or of its id, comes, whatever its framing: from
// the session description, alone, in an aggregate or behind start codes. Cameras that send them
// once, as a stream starts, thus have them in every key frame.
//
// A key picture always gets those that came since the last key frame went out: the ones it brought
// itself, and any that changed, which a decoder that follows the stream needs. The older ones go in
// front again only once the stream has brought at least as many bytes since they last went. A real
// camera's key pictures, far larger than its parameter sets, thus carry them all, while a camera of
// tiny key pictures behind large parameter sets cannot make the host take much more than it sent.
class ParameterSetStore {
 public:
  // With their start codes.
  static constexpr size_t kMostBytes = 0x10000;
  // Those of which a stream has one, in the order in which they go in front, ahead of the PPS: the
  // SPS of H.264, or the VPS and the SPS of H.265.
  static constexpr size_t kSequenceKinds = 2;

  void StoreSequenceSet(size_t kind, ByteView unit) {
    sequence_sets_[kind].unit.Store(unit);
    sequence_sets_[kind].stamp = ++stores_;
  }
  void StorePps(uint8_t id, ByteView unit) { pps_.Store(id, unit, ++stores_); }
  ByteView sequence_set(size_t kind) const { return sequence_sets_[kind].unit.bytes(); }
  bool has_pps() const { return !pps_.empty(); }

  // What the stream brought, payload by payload.
  void CountReceived(size_t size) { received_ += size; }

  // Into the frame of a key picture that starts, as far as the frame takes them.
  void AppendTo(QS::IMediaFrame& frame);
  // Once a slice of that picture has fitted its frame, so that the frame goes out.
  void KeyFrameGoesOut();
  // For a stream that starts anew, to which none of them has gone.
  void ForgetWhatWentOut() { gone_out_ = 0; }

 private:
  struct KeyFrame {
    uint64_t stores = 0;      // that came before it
    bool with_older = false;  // whether it got the sets that had gone out before
  };

  bool IsOlder(const StoredParameterSet& set) const { return set.stamp <= gone_out_; }
  size_t OlderSize() const;
  template <typename Visit>
  void ForEach(Visit visit) const;

  std::array<StoredParameterSet, kSequenceKinds> sequence_sets_;
  PpsList pps_;
  uint64_t stores_ = 0;
  uint64_t gone_out_ = 0;  // the stores before the key frame that went out last
  std::optional<KeyFrame> started_;
  size_t received_ = 0;  // since the older sets last went out
};

}  // namespace tolvik
