/*
 * Joins one described track to its transport. For the back channel initiate builds a sink,
 * otherwise a source with its RTCP instance, and Receive passes each incoming packet to one of
 * those two by its kind. After an RTP packet and after a timeout, the reorder timer is set to the
 * source's current deadline, so the wait for a missing packet comes to an end.
 */
#include "transport/session/media_subsession.h"

#include <utility>

#include "transport/payload/depacketiser.h"

namespace tolvik::transport {

TransportMediaSubsession::TransportMediaSubsession(std::shared_ptr<BaseTransport> transport,
                                                   TrackDescription track)
    : transport_(std::move(transport)),
      track_(std::move(track)),
      reorder_timer_(transport_->scheduler(), [this] { OnReorderTimeout(); }) {}

bool TransportMediaSubsession::initiate() {
  if (source_ || sink_) return true;
  FdSetTaskScheduler& scheduler = transport_->scheduler();
  if (mediumName() == kBackchannelMedium) {
    sink_ = std::make_unique<MediaSink>(scheduler, format().payload_type, format().clock_rate,
                                        SenderOf(PacketKind::kRtp));
    return true;
  }

  // Made before any member is set, so that a failure leaves the subsession as it was.
  std::unique_ptr<Depacketiser> depacketiser = CreateDepacketiser(format(), track_.dimensions);
  if (!depacketiser) return false;
  // TCP keeps the packets in order, while UDP datagrams may overtake each other.
  const Delivery delivery =
      transport_->IsStreamUsingTcp() ? Delivery::kInOrder : Delivery::kAnyOrder;
  // The session warns of an empty video payload.
  const RtpSource::EmptyPayloads empty_payloads = mediumName() == "video"
                                                      ? RtpSource::EmptyPayloads::kReported
                                                      : RtpSource::EmptyPayloads::kSkipped;
  source_ =
      std::make_unique<RtpSource>(format(), std::move(depacketiser), delivery, empty_payloads);
  rtcp_ = std::make_unique<TransportRTCPInstance>(scheduler, *source_, SenderOf(PacketKind::kRtcp));
  return true;
}

PacketSender TransportMediaSubsession::SenderOf(PacketKind kind) {
  return [this, kind](ByteView packet) { transport_->SendPacket(*this, kind, packet); };
}

bool TransportMediaSubsession::Register() {
  if (rtcp_) rtcp_->Start();
  // shared_from_this throws unless a shared pointer already owns this object, so it must be
  // created as one.
  return transport_->RegisterSubsession(shared_from_this());
}

double TransportMediaSubsession::getNormalPlayTime(WallTime presentation_time) const {
  return source_ ? source_->NormalPlayTime(presentation_time) : 0;
}

void TransportMediaSubsession::Receive(PacketKind kind, ByteView packet, MonotonicTime arrival) {
  if (!source_) return;
  // No check of `rtcp_` is needed, as initiate creates it together with the source.
  if (kind == PacketKind::kRtcp) return rtcp_->injectReport(packet, arrival);
  source_->Receive(packet, arrival);
  WatchReorderDeadline();
}

void TransportMediaSubsession::OnReorderTimeout() {
  // A frame handler that runs inside may drop the last other pointer to this object, and its
  // members are still used afterwards. The source exists here, as only Receive first starts the
  // timer, behind its own check.
  const std::shared_ptr<TransportMediaSubsession> keep_alive = shared_from_this();
  source_->order().GiveUpWaiting(MonotonicNow());
  WatchReorderDeadline();
}

void TransportMediaSubsession::WatchReorderDeadline() {
  reorder_timer_.StartAt(source_->order().deadline());
}

// Stops the parts but destroys none of them, as this may be called while the source is delivering
// a frame.
void TransportMediaSubsession::Close() {
  if (source_) source_->stopGettingFrames();
  if (rtcp_) rtcp_->Stop();
  if (sink_) sink_->stopPlaying();
}

}  // namespace tolvik::transport
