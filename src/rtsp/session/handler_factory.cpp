#include "rtsp/session/handler_factory.h"

#include "media/audio/audio_handlers.h"
#include "media/h264/h264_handler.h"
#include "media/h265/h265_handler.h"
#include "media/video/jpeg_handler.h"
#include "media/video/mpeg4_handler.h"
#include "rtsp/session/track_choice.h"

namespace tolvik {
namespace {

using Handler = std::unique_ptr<MediaSessionPacketHandler>;
using transport::TransportMediaSubsession;

Handler MakeH264(const TransportMediaSubsession& subsession, MediaBuffers& buffers) {
  auto handler = std::make_unique<H264PacketHandler>(buffers.video, &buffers.user_data);
  handler->SetSpropParameterSets(subsession.attrVal_str("sprop-parameter-sets"));
  return handler;
}

Handler MakeH265(const TransportMediaSubsession& subsession, MediaBuffers& buffers) {
  auto handler = std::make_unique<ipcam::H265PacketHandler>(buffers.video, &buffers.user_data);
  for (const char* key : {"sprop-vps", "sprop-sps", "sprop-pps"}) {
    handler->AddSpropParameterSet(subsession.attrVal_str(key));
  }
  return handler;
}

Handler MakeMpeg4(const TransportMediaSubsession& subsession, MediaBuffers& buffers) {
  auto handler = std::make_unique<Mpeg4PacketHandler>(buffers.video, &buffers.user_data);
  handler->SetConfigFromHex(subsession.fmtp_config());
  return handler;
}

}  // namespace

void MediaBuffers::Release() {
  for (MediaBuffer* buffer : {&video, &audio, &metadata, &user_data}) buffer->Release();
}

Handler MakePacketHandler(const TransportMediaSubsession& subsession, MediaBuffers& buffers) {
  const std::string& codec = subsession.codecName();
  if (codec == "H264") return MakeH264(subsession, buffers);
  if (codec == "H265") return MakeH265(subsession, buffers);
  if (codec == "MP4V-ES") return MakeMpeg4(subsession, buffers);
  if (codec == "JPEG") return std::make_unique<JpegPacketHandler>(buffers.video);
  if (codec == "G726-32") return std::make_unique<G726_32AudioPacketHandler>(buffers.audio);
  if (codec == "L16") return std::make_unique<L16AudioPacketHandler>(buffers.audio);
  if (codec == "PCMU") return std::make_unique<PcmMuLawAudioPacketHandler>(buffers.audio, false);
  if (codec == "PCMA") return std::make_unique<PcmMuLawAudioPacketHandler>(buffers.audio, true);
  if (codec == "MPEG4-GENERIC") return std::make_unique<AACAudioPacketHandler>(buffers.audio);
  if (IsSupportedCodec(TrackKind::kMetadata, codec)) {
    return std::make_unique<MetadataPacketHandler>(buffers.metadata);
  }
  return nullptr;
}

}  // namespace tolvik
