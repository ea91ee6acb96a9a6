// One client's metadata track. GStreamer has no payloader for it, so whole RTP packets are pushed
// into an appsrc.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camera/rtsp/glib.h"
#include "tools/camera/rtsp/rtsp_options.h"

namespace tolvik::sim {

class MetadataTrack {
 public:
  static constexpr const char* kSourceName = "metadata_source";
  static std::string LaunchLine();

  MetadataTrack(Owned<GstElement> source, const RtspMount& mount);

  // Begins as the mount's own messages. DESCRIBE is not answered until one was sent.
  void SetRepeated(std::vector<std::string> messages) { repeated_ = std::move(messages); }
  void PushRepeated();
  void Push(std::string_view message);

 private:
  Owned<GstElement> source_;
  std::vector<std::string> repeated_;
  const size_t packet_size_;
  const uint32_t ssrc_ = g_random_int();
  size_t turn_ = 0;
  uint16_t sequence_ = 0;
};

}  // namespace tolvik::sim
