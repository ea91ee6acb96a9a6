// H.265: every payload is one NAL unit or, from some cameras, units with start codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "media/h265/h265_parameter_sets.h"
#include "media/h26x/access_unit_assembler.h"

namespace tolvik::ipcam {

// Picture size and frame rate are those of the first VPS and SPS, and the size is not cropped.
class H265PacketHandler final : public AccessUnitAssembler {
 public:
  // Prefix SEI units go to `user_data`.
  explicit H265PacketHandler(MediaBuffer& output, MediaBuffer* user_data = nullptr);

  // Takes the "sprop-vps", "sprop-sps" or "sprop-pps" value of the session description (RFC 7798
  // section 7.1).
  void AddSpropParameterSet(std::string_view text);
  // Ignores any other kind of unit.
  void StoreParameterSet(ByteView unit);

  FrameType CodingTypeToFrameType(int slice_type) const override;

 private:
  void ProcessUnit(ByteView unit, uint64_t timestamp) override;
  void ProcessSlice(ByteView unit, uint64_t timestamp);

  void StoreVps(ByteView unit);
  void StoreSps(ByteView unit);
  void StorePps(ByteView unit);

  void StartKeyFrame(QS::IMediaFrame& frame) override;

  H265ParameterSetState state_;
  FrameType picture_type_ = FrameType::kNone;  // of the picture whose segments are arriving
  std::optional<uint32_t> damaged_picture_;    // the RTP time stamp of one whose first was damaged
};

}  // namespace tolvik::ipcam
