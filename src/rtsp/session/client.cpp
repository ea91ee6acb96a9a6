// A fresh transport and a fresh client for every session.
#include <cstdlib>

#include "http/tunnel/curl_transport.h"
#include "rtsp/session/session.h"
#include "transport/link/groupsock_transport.h"
#include "transport/link/streamsock_transport.h"
#include "transport/uri/stream_options.h"

namespace tolvik {
namespace {

using transport::TransportType;

std::shared_ptr<transport::Options> MakeTransportOptions(const SessionSettings& settings,
                                                         const StreamOptions& stream) {
  auto options = std::make_shared<transport::Options>("IP=V4,Protocol=tcp,RBuffSize=50000");
  if (stream.http_1_0) options->Upsert("http_version", "1.0");
  if (!settings.application_name.empty()) {
    options->Upsert("application_name", settings.application_name);
  }
  options->Upsert("user_agent",
                  settings.user_agent.empty() ? transport::kTunnelUserAgent : settings.user_agent);
  const bool backchannel = stream.backchannel_supported && settings.backchannel_wanted;
  options->Upsert("backchannel_audio", backchannel ? "supported" : "unsupported");
  if (!settings.log_name.empty()) options->Upsert(transport::kLogNameOption, settings.log_name);
  if (!stream.PostsReceiverReports()) options->Upsert("post_receiver_reports", "false");
  return options;
}

void AddTunnelOptions(transport::Options& options, bool secure) {
  options.Upsert("secure", secure ? "true" : "false");
  const char* verify = std::getenv("TOLVIK_VERIFY_TLS");
  if (verify && std::string_view(verify) == "0")
    options.Upsert(transport::kVerifyTlsOption, "false");
}

// Null for a type that has no transport.
std::shared_ptr<transport::BaseTransport> MakeTransport(
    transport::FdSetTaskScheduler& scheduler, const transport::ContentStreamFragmentUri& uri,
    const std::shared_ptr<transport::Options>& options, const transport::ErrorCallback& on_error) {
  const transport::Authenticator login(uri.user, uri.password);
  switch (uri.transport_type) {
    case TransportType::kRtsp:
    case TransportType::kTcp:
      return std::make_shared<transport::StreamsockTransport>(scheduler, uri, login, options,
                                                              on_error);
    case TransportType::kUdp:
      return std::make_shared<transport::GroupsockTransport>(scheduler, uri, login, options,
                                                             on_error);
    case TransportType::kHttpTunnel:
    case TransportType::kHttpsTunnel:
      AddTunnelOptions(*options, uri.IsSecureTunnel());
      return std::make_shared<transport::CurlTransport>(scheduler, uri, login, options, on_error);
    default:
      return nullptr;
  }
}

}  // namespace

void VelmarRtspCommandHandler::CreateClient() {
  ReadClientOptions();
  ReleaseTransport();
  const transport::ContentStreamFragmentUri address = ChooseAddress();
  transport_ = MakeTransport(*scheduler_, address, MakeTransportOptions(settings_, options_),
                             [this](int code, const std::string& text) { OnError(code, text); });
  history_.asked_for_interleaving = transport_ && transport_->IsStreamUsingTcp();
  if (listener_) {
    const TransportType type = transport_ ? address.transport_type : TransportType::kNone;
    listener_->OnTransportStatus(device_number_, static_cast<uint32_t>(type));
  }
  client_ = transport::TransportRTSPClient::createNew(transport_, settings_.application_name);
}

void VelmarRtspCommandHandler::ReadClientOptions() {
  const KeyValueMap& map = uri_.options;
  options_.ReadForClient(map);
  uri_.embed_port =
      GetBoolFragmentOption(map, transport::stream_option::kEmbedPort).value_or(uri_.embed_port);
  uri_.embed_credentials =
      GetBoolFragmentOption(map, "embed_credentials").value_or(uri_.embed_credentials);
  uri_.tunnel_port = GetPortFragmentOption(map, "tunnel_port").value_or(uri_.tunnel_port);
}

// A camera that answered a tunnel with 404 has none, so plain RTSP on its usual port takes its
// place, unless an option insists on the transport. Once a 461 has chosen between RTP over UDP and
// RTP in the connection, that choice stands on the plain port too.
transport::ContentStreamFragmentUri VelmarRtspCommandHandler::ChooseAddress() {
  transport::ContentStreamFragmentUri address = uri_;
  if (history_.not_found && !uri_.transport_explicit) {
    options_.getparameter_override = false;
    if (address.IsTunnelled()) address.transport_type = TransportType::kRtsp;
    address.port = std::to_string(transport::kDefaultRtspPort);
    address.tunnel_port = 0;
  }
  return address;
}

void VelmarRtspCommandHandler::ReleaseTransport() {
  if (transport_) transport_->DropErrorCallback();
  transport_.reset();
}

}  // namespace tolvik
