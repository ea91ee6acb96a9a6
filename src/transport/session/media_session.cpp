#include "transport/session/media_session.h"

#include <optional>
#include <utility>

#include "transport/sdp/session_description.h"

namespace tolvik::transport {
namespace {

// Leaves the track without formats when it takes no G.711, which is all that we can send.
void MakeBackchannel(TrackDescription& track) {
  track.medium = kBackchannelMedium;
  std::erase_if(track.formats, [](const PayloadFormat& format) {
    return format.codec != "PCMU" && format.codec != "PCMA";
  });
}

}  // namespace

std::unique_ptr<TransportMediaSession> TransportMediaSession::createNew(
    const std::shared_ptr<BaseTransport>& transport, std::string_view description) {
  std::optional<SessionDescription> parsed = ParseSessionDescription(description);
  if (!transport || !parsed) return nullptr;

  std::unique_ptr<TransportMediaSession> session(new TransportMediaSession);
  session->name_ = std::move(parsed->name);
  session->control_ = std::move(parsed->control);
  for (TrackDescription& track : parsed->tracks) {
    // A camera that was not asked for a back channel means by "sendonly" that it sends.
    if (track.send_only && track.medium == "audio" && transport->IsBackchannelSupported()) {
      MakeBackchannel(track);
    }
    if (track.formats.empty()) continue;
    session->subsessions_.push_back(
        std::make_shared<TransportMediaSubsession>(transport, std::move(track)));
  }
  return session;
}

// A subsession that is delivering a frame right now lives on until that is done.
TransportMediaSession::~TransportMediaSession() {
  for (const auto& subsession : subsessions_) subsession->Close();
}

}  // namespace tolvik::transport
