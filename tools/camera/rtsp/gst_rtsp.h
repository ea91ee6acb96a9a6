// GStreamer's RTSP server, whose header for the ONVIF server lacks C linkage.
#pragma once

#include <gst/rtsp-server/rtsp-server.h>

extern "C" {
#include <gst/rtsp-server/rtsp-onvif-server.h>
}
