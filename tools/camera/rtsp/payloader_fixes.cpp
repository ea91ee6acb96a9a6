#include "tools/camera/rtsp/payloader_fixes.h"

#include <gst/rtp/gstrtpbasepayload.h>

#include "tools/camera/rtsp/glib.h"

namespace tolvik::sim {
namespace {

// A track that the client did not set up leads nowhere, and its source would fail the whole
// pipeline for that. Told that the track is flushing, it just stops.
GstPadProbeReturn StopQuietlyWhenUnused(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  const Owned<GstPad> next(gst_pad_get_peer(pad));
  if (!next) return GST_PAD_PROBE_OK;
  const GstFlowReturn flow =
      info->type & GST_PAD_PROBE_TYPE_BUFFER
          ? gst_pad_chain(next.get(), GST_PAD_PROBE_INFO_BUFFER(info))
          : gst_pad_chain_list(next.get(), GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow == GST_FLOW_NOT_LINKED ? GST_FLOW_FLUSHING : flow;
  return GST_PAD_PROBE_HANDLED;
}

// Frames follow each other without a gap from the start of the segment, which an encoder shifts.
GstClockTime TakeFrameTime(GstPad* pad, GstClockTime duration) {
  constexpr const char* kElapsed = "elapsed";
  const GstClockTime elapsed = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(pad), kElapsed));
  g_object_set_data(G_OBJECT(pad), kElapsed, GSIZE_TO_POINTER(elapsed + duration));
  return GST_RTP_BASE_PAYLOAD(GST_PAD_PARENT(pad))->segment.start + elapsed;
}

// avenc_mpeg4 gives every frame the same time, centuries from now.
GstPadProbeReturn RestoreLostTime(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstBuffer* frame = GST_PAD_PROBE_INFO_BUFFER(info);
  if (GST_BUFFER_PTS_IS_VALID(frame) && GST_BUFFER_PTS(frame) > G_MAXINT64) {
    info->data = frame = gst_buffer_make_writable(frame);
    GST_BUFFER_PTS(frame) = TakeFrameTime(pad, GST_BUFFER_DURATION(frame));
    GST_BUFFER_DTS(frame) = GST_CLOCK_TIME_NONE;
  }
  return GST_PAD_PROBE_OK;
}

void AddProbe(GstElement* element, const char* pad_name, int types, GstPadProbeCallback probe) {
  const Owned<GstPad> pad(gst_element_get_static_pad(element, pad_name));
  if (!pad) return;
  gst_pad_add_probe(pad.get(), static_cast<GstPadProbeType>(types), probe, nullptr, nullptr);
}

}  // namespace

void FixPayloader(GstElement* payloader) {
  AddProbe(payloader, "sink", GST_PAD_PROBE_TYPE_BUFFER, RestoreLostTime);
  AddProbe(payloader, "src", GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST,
           StopQuietlyWhenUnused);
}

}  // namespace tolvik::sim
