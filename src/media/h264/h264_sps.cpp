/*
 * Finds each SPS among units with start codes and reads its fields in stream order into `sps_`,
 * from which width and height are worked out on request. Most fields have a variable length or
 * depend on earlier ones, so the parse functions share one reader and must run in the order of the
 * syntax. Even a value that nobody uses has to be read, or all that follows would be misread.
 */
#include "media/h264/h264_sps.h"

#include <algorithm>
#include <limits>
#include <span>

#include "media/h264/h264_nal.h"
#include "media/h26x/chroma_format.h"
#include "media/h26x/display_info.h"

namespace tolvik {
namespace {

// 144 is the High 4:4:4 profile of early editions of the standard.
constexpr uint8_t kProfilesWithChromaFields[] = {44,  83,  86,  100, 110, 118, 122,
                                                 128, 134, 135, 138, 139, 144, 244};

constexpr uint32_t kMaximumRefFramesInCycle = 255;
constexpr uint32_t kMaximumCpbCount = 32;

// 8.5.6 and 8.5.7: the raster position of each coefficient.
constexpr uint8_t kZigZag4x4[] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kZigZag8x8[] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// 7.3.2.1.1.1. Returns whether the default list is to be used instead.
bool ParseScalingList(H264BitReader& reader, ByteView scan, std::span<uint8_t> list) {
  // Each value is coded as a difference from the one before, modulo 256. Once `next` is 0, nothing
  // more is read and the last value fills the rest of the list. A first difference of -8 gives 8 +
  // 248, which wraps to 0 and asks for the default list.
  bool use_default = false;
  uint8_t last = 8;
  uint8_t next = 8;
  for (const uint8_t position : scan) {
    if (next != 0) next = last + static_cast<uint8_t>(reader.ReadSE());
    // Position 0 comes first in both scans and only once, so a 0 further on ends the differences
    // without choosing the default.
    if (position == 0) use_default = next == 0;
    if (next != 0) last = next;
    list[position] = last;
  }
  return use_default;
}

void ParseScalingMatrix(H264BitReader& reader, size_t list_count, H264ScalingMatrix& matrix) {
  const size_t small_lists = matrix.lists_4x4.size();
  for (size_t i = 0; i < list_count; ++i) {
    matrix.list_present[i] = reader.ReadBit();
    // A list that is not present has no further bits in the stream.
    if (!matrix.list_present[i]) continue;
    matrix.use_default[i] =
        i < small_lists ? ParseScalingList(reader, kZigZag4x4, matrix.lists_4x4[i])
                        : ParseScalingList(reader, kZigZag8x8, matrix.lists_8x8[i - small_lists]);
  }
}

// Profiles such as 66, 77 and 88 do not send these fields, and reading them anyway would shift
// every later one.
bool HasChromaFields(uint32_t profile_idc) {
  return std::ranges::count(kProfilesWithChromaFields, profile_idc) != 0;
}

void ParseChromaFields(H264BitReader& reader, H264Sps& sps) {
  sps.chroma_format_idc = reader.ReadUE(kChromaFormat444);
  const bool is_444 = sps.chroma_format_idc == kChromaFormat444;
  if (is_444) sps.separate_colour_plane_flag = reader.ReadBit();
  sps.bit_depth_luma_minus8 = reader.ReadUE();
  sps.bit_depth_chroma_minus8 = reader.ReadUE();
  sps.qpprime_y_zero_transform_bypass_flag = reader.ReadBit();
  sps.seq_scaling_matrix_present_flag = reader.ReadBit();
  if (sps.seq_scaling_matrix_present_flag) {
    // In 4:4:4 the chroma planes have 8x8 lists as well, which makes four more.
    ParseScalingMatrix(reader, is_444 ? 12 : 8, sps.scaling_matrix);
  }
}

void ParsePictureOrder(H264BitReader& reader, H264Sps& sps) {
  sps.pic_order_cnt_type = reader.ReadUE();
  if (sps.pic_order_cnt_type == 0) sps.log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUE();
  // Type 0 has only the field above and type 2 has none; the rest belongs to type 1.
  if (sps.pic_order_cnt_type != 1) return;
  sps.delta_pic_order_always_zero_flag = reader.ReadBit();
  sps.offset_for_non_ref_pic = reader.ReadSE();
  sps.offset_for_top_to_bottom_field = reader.ReadSE();
  sps.num_ref_frames_in_pic_order_cnt_cycle = reader.ReadUE(kMaximumRefFramesInCycle);
  // Checking the reader ends the loop early when the data runs out. Offsets beyond the array are
  // still read, to keep the reader in step, but not stored.
  for (uint32_t i = 0; i < sps.num_ref_frames_in_pic_order_cnt_cycle && reader.ok(); ++i) {
    const int32_t offset = reader.ReadSE();
    if (i < sps.offset_for_ref_frame.size()) sps.offset_for_ref_frame[i] = offset;
  }
}

void ParsePictureSize(H264BitReader& reader, H264Sps& sps) {
  sps.pic_width_in_mbs_minus1 = reader.ReadUE();
  sps.pic_height_in_map_units_minus1 = reader.ReadUE();
  sps.frame_mbs_only_flag = reader.ReadBit();
  if (!sps.frame_mbs_only_flag) sps.mb_adaptive_frame_field_flag = reader.ReadBit();
  sps.direct_8x8_inference_flag = reader.ReadBit();
  sps.frame_cropping_flag = reader.ReadBit();
  if (!sps.frame_cropping_flag) return;
  sps.frame_crop_left_offset = reader.ReadUE();
  sps.frame_crop_right_offset = reader.ReadUE();
  sps.frame_crop_top_offset = reader.ReadUE();
  sps.frame_crop_bottom_offset = reader.ReadUE();
}

// E.1.2.
void SkipHrdParameters(H264BitReader& reader) {
  // The stream holds the count less one, hence the limit of 31 and the 1 added.
  const uint32_t cpb_count = reader.ReadUE(kMaximumCpbCount - 1) + 1;
  reader.SkipBits(8);  // the two scales
  for (uint32_t i = 0; i < cpb_count && reader.ok(); ++i) {
    reader.ReadUE();   // bit_rate_value_minus1
    reader.ReadUE();   // cpb_size_value_minus1
    reader.ReadBit();  // cbr_flag
  }
  reader.SkipBits(20);  // the four lengths
}

// One side of a frame or field in samples (7.4.2.1.1), or 0 when that is no possible length.
uint32_t CroppedLength(int64_t macroblocks_minus1, int64_t crop_unit, int64_t crop_before,
                       int64_t crop_after) {
  constexpr int64_t kLongest = std::numeric_limits<int32_t>::max() / 2;  // two fields must fit
  // Signed 64-bit arithmetic lets cropping that exceeds the picture come out negative, and so be
  // refused, instead of wrapping. With 68 macroblocks, a crop unit of 2 and offsets of 0 and 4,
  // the length is 1088 - 8 = 1080.
  const int64_t length = (macroblocks_minus1 + 1) * 16 - crop_unit * (crop_before + crop_after);
  return length > 0 && length <= kLongest ? static_cast<uint32_t>(length) : 0;
}

}  // namespace

// Each SPS replaces the one before, so the last one ahead of the first whole slice counts. Without
// one, the earlier values stay. A start code with nothing after it ends the loop, so the type is
// not read from an empty unit.
void H264SpsInfo::ParseAnnexB(ByteView bytes) {
  for (ByteView unit = FindStartCode(bytes); !unit.empty(); unit = FindStartCode(unit)) {
    const H264NalType type = H264NalTypeOf(unit);
    if (IsWholeSlice(type)) return;
    if (type != H264NalType::kSps) continue;
    // Stopping at the next start code keeps the walk linear, whatever the units hold.
    const std::string_view rest = AsText(unit.subspan(1));
    // When no start code follows, `find` returns npos and `substr` keeps all the rest.
    H264BitReader reader(AsBytes(rest.substr(0, rest.find(kH264StartCode))));
    ParseSps(reader);
  }
}

void H264SpsInfo::ParseSps(H264BitReader& reader) {
  // Optional fields that this SPS does not send must not keep the values of the last one.
  sps_ = {};
  sps_.profile_idc = reader.ReadBits(8);
  sps_.constraint_flags = reader.ReadBits(8);
  sps_.level_idc = reader.ReadBits(8);
  sps_.seq_parameter_set_id = reader.ReadUE();
  if (HasChromaFields(sps_.profile_idc)) ParseChromaFields(reader, sps_);
  sps_.log2_max_frame_num_minus4 = reader.ReadUE();
  ParsePictureOrder(reader, sps_);
  sps_.num_ref_frames = reader.ReadUE();
  sps_.gaps_in_frame_num_value_allowed_flag = reader.ReadBit();
  ParsePictureSize(reader, sps_);
  sps_.vui_parameters_present_flag = reader.ReadBit();
  if (sps_.vui_parameters_present_flag) ParseVui(reader);
}

// E.1.1, as far as the NAL HRD parameters.
void H264SpsInfo::ParseVui(H264BitReader& reader) {
  // Has to come first, because the timing flag follows the display fields in the stream.
  ParseVuiDisplayInfo(reader);
  if (reader.ReadBit()) ParseTiming(reader);
  if (reader.ReadBit()) SkipHrdParameters(reader);
}

void H264SpsInfo::ParseTiming(H264BitReader& reader) {
  const uint32_t units_in_frame = 2 * reader.ReadBits(32);  // a tick is one field
  const uint32_t time_scale = reader.ReadBits(32);
  fixed_rate_ = reader.ReadBit();
  // The division rounds down, but not below 1: 1001 units and a scale of 60000 give 60000 / 2002,
  // or 29. The test is on the doubled value, so one that wraps to 0 cannot divide either, and the
  // earlier rate stays.
  if (units_in_frame != 0) frame_rate_ = std::max(time_scale / units_in_frame, 1U);
}

uint32_t H264SpsInfo::GetWidth() const {
  return CroppedLength(sps_.pic_width_in_mbs_minus1, SubWidthC(sps_.chroma_format_idc),
                       sps_.frame_crop_left_offset, sps_.frame_crop_right_offset);
}

uint32_t H264SpsInfo::GetHeight() const {
  // Without frame_mbs_only_flag the map units and crop offsets describe one field. With 34 units
  // and a bottom offset of 2 in 4:2:0, a field has 544 - 4 = 540 lines and the frame 1080. An
  // impossible length stays 0 when doubled.
  const uint32_t fields = sps_.frame_mbs_only_flag ? 1 : 2;
  return fields * CroppedLength(sps_.pic_height_in_map_units_minus1,
                                SubHeightC(sps_.chroma_format_idc), sps_.frame_crop_top_offset,
                                sps_.frame_crop_bottom_offset);
}

}  // namespace tolvik
