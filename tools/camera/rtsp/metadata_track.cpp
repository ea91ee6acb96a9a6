#include "tools/camera/rtsp/metadata_track.h"

#include <gst/app/gstappsrc.h>
#include <gst/rtp/gstrtpbuffer.h>

#include <algorithm>

namespace tolvik::sim {
namespace {

constexpr int kPayloadType = 107;
constexpr int kClockRate = 90000;

}  // namespace

std::string MetadataTrack::LaunchLine() {
  // The server asks a track's last element for its "pt". This one has that, and as it is set here
  // it changes no packet.
  const std::string type = std::to_string(kPayloadType);
  return std::string("appsrc is-live=true format=time name=") + kSourceName +
         " caps=\"application/x-rtp,media=application,encoding-name=METADATA,payload=" + type +
         ",clock-rate=" + std::to_string(kClockRate) +
         "\" ! rtpredenc distance=0 allow-no-red-blocks=false pt=" + type;
}

MetadataTrack::MetadataTrack(Owned<GstElement> source, const RtspMount& mount)
    : source_(std::move(source)),
      repeated_(mount.metadata),
      packet_size_(mount.metadata_packet_size) {}

void MetadataTrack::PushRepeated() { Push(repeated_[turn_++ % repeated_.size()]); }

void MetadataTrack::Push(std::string_view message) {
  // Before it plays, an element can have a clock but no base time. Its running time is then the
  // machine's uptime, and a packet stamped with that would hold up the track for as long.
  const bool playing = GST_STATE(source_.get()) == GST_STATE_PLAYING;
  GstClockTime now = playing ? gst_element_get_current_running_time(source_.get()) : 0;
  if (!GST_CLOCK_TIME_IS_VALID(now)) now = 0;
  do {
    const std::string_view piece = message.substr(0, packet_size_);
    message.remove_prefix(piece.size());

    GstBuffer* buffer = gst_rtp_buffer_new_allocate(piece.size(), 0, 0);
    GST_BUFFER_PTS(buffer) = now;
    GstRTPBuffer packet{};
    gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &packet);
    gst_rtp_buffer_set_payload_type(&packet, kPayloadType);
    gst_rtp_buffer_set_ssrc(&packet, ssrc_);
    gst_rtp_buffer_set_seq(&packet, sequence_++);
    gst_rtp_buffer_set_timestamp(&packet, gst_util_uint64_scale_int(now, kClockRate, GST_SECOND));
    gst_rtp_buffer_set_marker(&packet, message.empty());
    std::copy(piece.begin(), piece.end(), static_cast<char*>(gst_rtp_buffer_get_payload(&packet)));
    gst_rtp_buffer_unmap(&packet);
    gst_app_src_push_buffer(GST_APP_SRC(source_.get()), buffer);
  } while (!message.empty());
}

}  // namespace tolvik::sim
