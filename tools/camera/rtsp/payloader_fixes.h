// Two things in GStreamer 1.22 that get in a camera's way, mended at a track's payloader.
#pragma once

#include <gst/gst.h>

namespace tolvik::sim {

void FixPayloader(GstElement* payloader);

}  // namespace tolvik::sim
