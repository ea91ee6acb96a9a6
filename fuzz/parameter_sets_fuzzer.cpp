// Every parser of video headers gets the same sequence of units, whatever their NAL headers say.
#include <vector>

#include "media/h264/h264_sps.h"
#include "media/h265/h265_parameter_sets.h"
#include "media/video/mpeg4_vol.h"
#include "media_payloads.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvik;
  H264SpsInfo h264;
  ipcam::H265ParameterSetState h265;
  ipcam::H265SliceInfo slice;
  Mpeg4VolParser mpeg4;
  for (std::string_view input = AsText({data, size}); !input.empty();) {
    const std::string_view payload = fuzz::TakePayload(input);
    const std::vector<uint8_t> unit(payload.begin(), payload.end());  // with a guarded end

    H264BitReader reader(unit);
    reader.SkipBits(8);
    h264.ParseSps(reader);
    h264.GetWidth();
    h264.GetHeight();
    h264.ParseAnnexB(unit);

    h265.ParseHevcVps(unit);
    h265.ParseHevcSps(unit);
    h265.ParseHevcPps(unit);
    h265.ParseHevcSliceHeader(unit, unit.size() % 32, slice);

    mpeg4.ParseVol(unit);
  }
  return 0;
}
