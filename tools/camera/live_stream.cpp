/*
 * Turns stream settings into GStreamer pipeline descriptions, one for each track, and runs an RTSP
 * server on them. Start builds the server anew each time, on the port that the object holds
 * reserved. The repeated metadata is kept outside the server, so it outlives Stop and goes to the
 * next server that has a metadata track.
 */
#include "tools/camera/live_stream.h"

#include <algorithm>

namespace tolvik::sim {
namespace {

// Small enough that an analytics message takes two packets.
constexpr uint32_t kMetadataPacketSize = 96;

std::string VideoEncoder(const StreamSettings& settings) {
  // Half a second of frames, rounded down: 25 frames a second give 12. The lower bound matters at
  // a rate of 1, where the division gives 0.
  const std::string key_interval = std::to_string(std::max(1, settings.frame_rate / 2));
  // Each JPEG frame stands alone, so there is no key interval to set.
  if (settings.video_codec == "mjpeg") return "jpegenc ! rtpjpegpay";
  if (settings.video_codec == "mpeg4") {
    // Without a limit on its time, a packet is filled with as many small frames as fit.
    return "avenc_mpeg4 gop-size=" + key_interval + " ! rtpmp4vpay config-interval=-1 max-ptime=1";
  }
  // Any other codec name ends up as H.264. The config interval of -1 repeats the parameter sets
  // with each key frame, so that a client that joins late can decode.
  return "x264enc tune=zerolatency speed-preset=ultrafast threads=1 key-int-max=" + key_interval +
         " ! rtph264pay config-interval=-1";
}

std::string VideoTrack(const StreamSettings& settings) {
  return "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=" +
         std::to_string(settings.width) + ",height=" + std::to_string(settings.height) +
         ",framerate=" + std::to_string(settings.frame_rate) + "/1 ! " + VideoEncoder(settings);
}

std::string AudioTrack(const std::string& codec) {
  // 400 samples at 8000 a second make buffers of 50 ms. Any codec but "alaw" becomes mu-law.
  return std::string(
             "audiotestsrc is-live=true samplesperbuffer=400 ! audio/x-raw,rate=8000,channels=1 "
             "! ") +
         (codec == "alaw" ? "alawenc ! rtppcmapay" : "mulawenc ! rtppcmupay");
}

RtspLogin LoginNamed(const std::string& name) {
  if (name == "basic") return RtspLogin::kBasic;
  return name == "digest" ? RtspLogin::kDigest : RtspLogin::kNone;
}

}  // namespace

void LiveStream::Start(const StreamSettings& settings) {
  RtspMount mount{.path = settings.path,
                  .tracks = {VideoTrack(settings)},
                  .metadata_packet_size = kMetadataPacketSize};
  if (!settings.audio_codec.empty()) mount.tracks.push_back(AudioTrack(settings.audio_codec));
  if (settings.metadata) mount.metadata = repeated_;
  // This destroys a running server before it makes the new one, so the two never compete for the
  // port.
  server_.emplace(RtspOptions{.mounts = {mount},
                              .login = LoginNamed(settings.login),
                              .user = settings.user,
                              .password = settings.password,
                              .transports = transports_},
                  port());
}

void LiveStream::RepeatMetadata(const std::vector<std::string>& messages) {
  // Kept even while no server runs, for the next Start to hand over.
  repeated_ = messages;
  if (server_) server_->RepeatMetadata(messages);
}

void LiveStream::PushMetadata(const std::string& message) {
  // Unlike the repeated messages, this one is lost when no server runs.
  if (server_) server_->PushMetadata(message);
}

}  // namespace tolvik::sim
