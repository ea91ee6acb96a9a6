/*
 * Chooses the depacketiser for a payload format by an exact match on the codec name, giving JPEG
 * the described picture size and reading format parameters just for H265 and MPEG4-GENERIC.
 */
#include "transport/payload/depacketiser.h"

#include "transport/payload/aac.h"
#include "transport/payload/jpeg.h"
#include "transport/payload/mpeg4_visual.h"
#include "transport/payload/nal_units.h"
#include "util/numbers.h"

namespace tolvik::transport {
namespace {

class PlainDepacketiser : public Depacketiser {
 public:
  void Push(const RtpPacket& packet, UnitWriter& writer) override {
    writer.WriteWhole(packet.timestamp, packet.payload);
  }
};

}  // namespace

std::unique_ptr<Depacketiser> CreateDepacketiser(const PayloadFormat& format,
                                                 PictureSize described_size) {
  if (format.codec == "H264") return std::make_unique<H264Depacketiser>();
  if (format.codec == "H265") {
    // Above 0, the units carry order numbers, which H265Depacketiser has to skip, or they would
    // end up among the unit's bytes.
    const bool numbered = DecimalOrZero(format.Parameter("sprop-max-don-diff")) > 0;
    return std::make_unique<H265Depacketiser>(numbered);
  }
  if (format.codec == "JPEG") return std::make_unique<JpegDepacketiser>(described_size);
  if (format.codec == "MP4V-ES") return std::make_unique<Mpeg4VisualDepacketiser>();
  if (format.codec == "MPEG4-GENERIC") {
    const std::optional<AuHeaderLayout> layout = ParseAuHeaderLayout(format);
    // Null goes on to the caller when a header field is wider than 32 bits.
    return layout ? std::make_unique<AacDepacketiser>(*layout) : nullptr;
  }
  return std::make_unique<PlainDepacketiser>();
}

}  // namespace tolvik::transport
