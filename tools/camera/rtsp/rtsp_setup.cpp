/*
 * Turns the options into the two kinds of object that the server is given: one for login and TLS,
 * and a media factory for each mount. They fit together through a single role: each login token
 * carries it, and each factory grants its permissions to it. Mistakes in a launch line or a
 * certificate come out here as exceptions, before the server listens.
 */
#include "tools/camera/rtsp/rtsp_setup.h"

#include "tools/camera/rtsp/metadata_track.h"

namespace tolvik::sim {
namespace {

constexpr const char* kRole = "viewer";

// Each track's text ends in its payloader, so a name put after it belongs to that element. Tracks
// "A" and "B" become "( A name=pay0 B name=pay1 )". Metadata comes last and leaves the other
// numbers alone.
std::string LaunchLine(const RtspMount& mount) {
  std::vector<std::string> tracks = mount.tracks;
  if (!mount.metadata.empty()) tracks.push_back(MetadataTrack::LaunchLine());
  std::string line = "( ";
  for (size_t i = 0; i < tracks.size(); ++i) line += tracks[i] + " name=" + PayloaderName(i) + " ";
  return line + ")";
}

// The server would only find out at the first DESCRIBE, and not say what is wrong.
void CheckLaunchLine(const std::string& line) {
  GError* error = nullptr;
  // The parser can return a bin and an error together, so the bin is released before the error is
  // thrown. It starts with a floating reference, which has to be sunk first.
  if (GstElement* bin = gst_parse_launch(line.c_str(), &error)) {
    gst_object_unref(gst_object_ref_sink(bin));
  }
  ThrowIfFailed(error, line);
}

// GStreamer's ONVIF media looks for the name depay_backchannel. The payload types are RTP's fixed
// ones, 8 for PCMA and 0 for PCMU. With async=false the sink does not hold up the pipeline until a
// client sends its first packet.
std::string BackChannelLine(const std::string& encoding) {
  return "( capsfilter name=depay_backchannel caps=\"application/x-rtp,media=audio,"
         "clock-rate=8000,encoding-name=" +
         encoding + ",payload=" + (encoding == "PCMA" ? "8" : "0") +
         "\" ! fakesink async=false signal-handoffs=true name=" + kBackChannelSink + " )";
}

// Each transport is left out only when the other one is asked for alone, so kTcpAndUdp sets both
// bits.
GstRTSPLowerTrans LowerTransports(RtspTransports transports) {
  return static_cast<GstRTSPLowerTrans>(
      (transports == RtspTransports::kUdp ? 0 : GST_RTSP_LOWER_TRANS_TCP) |
      (transports == RtspTransports::kTcp ? 0 : GST_RTSP_LOWER_TRANS_UDP));
}

void AddLogin(GstRTSPAuth* auth, const RtspOptions& options) {
  const Owned<GstRTSPToken, gst_rtsp_token_unref> token(
      gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr));
  // The default token stands for clients that give no login. It is set only here, so with a login
  // they get no role.
  if (options.login == RtspLogin::kNone) return gst_rtsp_auth_set_default_token(auth, token.get());

  const char* user = options.user.c_str();
  const char* password = options.password.c_str();
  int methods = 0;
  if (options.login != RtspLogin::kDigest) {
    const Owned<gchar, g_free> basic(gst_rtsp_auth_make_basic(user, password));
    gst_rtsp_auth_add_basic(auth, basic.get(), token.get());
    methods |= GST_RTSP_AUTH_BASIC;
  }
  if (options.login != RtspLogin::kBasic) {
    gst_rtsp_auth_add_digest(auth, user, password, token.get());
    methods |= GST_RTSP_AUTH_DIGEST;
  }
  // Needed for digest, since GStreamer offers only basic unless told otherwise.
  gst_rtsp_auth_set_supported_methods(auth, static_cast<GstRTSPAuthMethod>(methods));
}

void AddCertificate(GstRTSPAuth* auth, const RtspOptions& options) {
  GError* error = nullptr;
  const Owned<GTlsCertificate> certificate(g_tls_certificate_new_from_files(
      options.certificate_file.c_str(), options.key_file.c_str(), &error));
  ThrowIfFailed(error, options.certificate_file);
  gst_rtsp_auth_set_tls_certificate(auth, certificate.get());
}

}  // namespace

std::string PayloaderName(size_t track) { return "pay" + std::to_string(track); }

Owned<GstRTSPAuth> MakeAuth(const RtspOptions& options) {
  Owned<GstRTSPAuth> auth(gst_rtsp_auth_new());
  AddLogin(auth.get(), options);
  // The certificate alone decides on TLS; a key file without one is not read.
  if (!options.certificate_file.empty()) AddCertificate(auth.get(), options);
  return auth;
}

Owned<GstRTSPMediaFactory> MakeFactory(const RtspMount& mount, RtspTransports transports) {
  const std::string line = LaunchLine(mount);
  CheckLaunchLine(line);

  const bool onvif = !mount.back_channel.empty();
  Owned<GstRTSPMediaFactory> factory(onvif ? gst_rtsp_onvif_media_factory_new()
                                           : gst_rtsp_media_factory_new());
  if (onvif) {
    gst_rtsp_media_factory_set_media_gtype(factory.get(), GST_TYPE_RTSP_ONVIF_MEDIA);
    gst_rtsp_onvif_media_factory_set_backchannel_launch(
        GST_RTSP_ONVIF_MEDIA_FACTORY(factory.get()), BackChannelLine(mount.back_channel).c_str());
  }
  // The factory is not set to shared, so every client gets a media of its own.
  gst_rtsp_media_factory_set_launch(factory.get(), line.c_str());
  gst_rtsp_media_factory_set_protocols(factory.get(), LowerTransports(transports));
  // Both permissions are needed: one to see the mount, the other to build its media.
  gst_rtsp_media_factory_add_role(factory.get(), kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS,
                                  G_TYPE_BOOLEAN, TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT,
                                  G_TYPE_BOOLEAN, TRUE, nullptr);
  return factory;
}

}  // namespace tolvik::sim
