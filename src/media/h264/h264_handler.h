// H.264: every payload is one NAL unit or, from some cameras, units with start codes.
#pragma once

#include <string_view>

#include "media/h264/h264_sps.h"
#include "media/h26x/access_unit_assembler.h"

namespace tolvik {

class H264PacketHandler final : public AccessUnitAssembler {
 public:
  // SEI units go to `user_data`, and into the frame of their picture.
  explicit H264PacketHandler(MediaBuffer& output, MediaBuffer* user_data = nullptr);

  // Takes the "sprop-parameter-sets" value of the session description (RFC 6184 section 8.1).
  void SetSpropParameterSets(std::string_view text);

  FrameType CodingTypeToFrameType(int slice_type) const override;

 private:
  void ProcessUnit(ByteView unit, uint64_t timestamp) override;
  void ProcessSlice(ByteView unit, uint64_t timestamp);
  void StoreParameterSet(ByteView unit);

  void StartKeyFrame(QS::IMediaFrame& frame) override;
  // From the units in front of a key picture.
  void ApplySps(ByteView units);

  H264SpsInfo sps_info_;
};

}  // namespace tolvik
