// What an H.265 stream has told about itself, and the slice headers that are read with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "media/h265/h265_sps.h"
#include "media/h265/h265_vps.h"
#include "media/media_types.h"
#include "util/bytes.h"

namespace tolvik::ipcam {

// The start of a picture parameter set (ITU-T H.265 7.3.2.3.1).
struct H265Pps {
  uint8_t pps_pic_parameter_set_id = 0;
  uint8_t pps_seq_parameter_set_id = 0;
  bool dependent_slice_segments_enabled_flag = false;
  bool output_flag_present_flag = false;
  uint8_t num_extra_slice_header_bits = 0;
};

// The start of the header of a picture's first slice segment (7.3.6.1).
struct H265SliceInfo {
  bool first_slice_segment_in_pic_flag = false;
  bool no_output_of_prior_pics_flag = false;
  uint8_t slice_pic_parameter_set_id = 0;
  uint8_t slice_type = 0;
};

class H265ParameterSetState {
 public:
  void Reset() { *this = {}; }

  // These take a whole NAL unit. What a damaged VPS or SPS does not hold reads as 0.
  void ParseHevcVps(ByteView unit);
  void ParseHevcSps(ByteView unit);
  // Returns the id of the PPS, or nothing for a damaged one, which is not kept.
  std::optional<uint8_t> ParseHevcPps(ByteView unit);

  // `header` is what follows the NAL header. False when it is damaged.
  bool ParseHevcSliceHeader(ByteView header, unsigned nal_unit_type, H265SliceInfo& info) const;

  // Empty until one is parsed.
  const std::optional<H265Vps>& vps() const { return vps_; }
  const std::optional<H265Sps>& sps() const { return sps_; }

  // The coded size: the conformance window is not applied.
  uint32_t GetWidth() const { return sps_ ? sps_->pic_width_in_luma_samples : 0; }
  uint32_t GetHeight() const { return sps_ ? sps_->pic_height_in_luma_samples : 0; }
  // From the last VPS or SPS that had timing information.
  uint32_t frame_rate() const { return frame_rate_; }

 private:
  static constexpr uint32_t kMaximumPpsId = 63;

  void ApplyTiming(const H265Timing& timing);

  std::optional<H265Vps> vps_;
  std::optional<H265Sps> sps_;
  std::array<H265Pps, kMaximumPpsId + 1> pps_table_{};  // by id; all zero for one never seen
  uint32_t frame_rate_ = kDefaultFrameRate;
};

}  // namespace tolvik::ipcam
