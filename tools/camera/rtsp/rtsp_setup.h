// From our options to GStreamer's objects.
#pragma once

#include <string>

#include "tools/camera/rtsp/glib.h"
#include "tools/camera/rtsp/gst_rtsp.h"
#include "tools/camera/rtsp/rtsp_options.h"

namespace tolvik::sim {

// The element whose "handoff" signal carries the packets of the back channel.
inline constexpr const char* kBackChannelSink = "back_channel_sink";

// The name by which the server finds the last element of a track.
std::string PayloaderName(size_t track);

Owned<GstRTSPAuth> MakeAuth(const RtspOptions& options);
Owned<GstRTSPMediaFactory> MakeFactory(const RtspMount& mount, RtspTransports transports);

}  // namespace tolvik::sim
