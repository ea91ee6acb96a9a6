/*
 * Carries RTP and RTCP packets inside the RTSP connection, on numbered channels. OfferRoute
 * proposes a pair of channels, AcceptRoute takes over the camera's answer, and RegisterSubsession
 * then enters the routes by which DeInterleave hands received packets to their subsessions.
 * Messages between the packets go to the client. The count in resets_ lets running methods notice
 * that a callback has reset the transport beneath them.
 */
#include "transport/link/base_transport.h"

#include <algorithm>
#include <utility>

#include "transport/rtsp/client.h"
#include "transport/session/media_subsession.h"

namespace tolvik::transport {

BaseTransport::BaseTransport(FdSetTaskScheduler& scheduler, const ContentStreamFragmentUri& uri,
                             Authenticator authenticator, std::shared_ptr<Options> options,
                             ErrorCallback on_error)
    : scheduler_(scheduler),
      uri_(uri),
      authenticator_(std::move(authenticator)),
      options_(options ? std::move(options) : std::make_shared<Options>()),
      on_error_(std::move(on_error)) {}

bool BaseTransport::IsBackchannelSupported() const {
  return options_->Find("backchannel_audio") == "supported";
}

void BaseTransport::ResetTransport() {
  client_ = nullptr;
  next_channel_ = 0;
  ++resets_;
}

std::string BaseTransport::OfferRoute(TransportMediaSubsession& subsession) {
  // Braces evaluate from left to right, so RTP gets the lower channel: 0-1 for the first track
  // after a reset, 2-3 for the next.
  const RtpRtcpPair channels{next_channel_++, next_channel_++};
  subsession.SetChannels(channels);
  return "RTP/AVP/TCP;unicast;interleaved=" + ToString(channels);
}

void BaseTransport::AcceptRoute(TransportMediaSubsession& subsession,
                                const TransportField& answer) {
  // Without channels in the answer, the offered pair stays in force.
  if (!answer.interleaved) return;
  subsession.SetChannels(*answer.interleaved);
  // The camera may have chosen channels that the next SETUP would ask for.
  const int highest = std::max(answer.interleaved->rtp, answer.interleaved->rtcp);
  // Moves on to the next even channel and does not go back. An answer of 4-5 gives (5 | 1) + 1 =
  // 6, and 2-2 gives 4.
  next_channel_ = static_cast<uint8_t>(std::max<int>(next_channel_, (highest | 1) + 1));
}

// Reads the channels as they stand now, so it belongs after AcceptRoute. A subsession without
// channels gets no route, and the result is still true.
bool BaseTransport::RegisterSubsession(
    const std::shared_ptr<TransportMediaSubsession>& subsession) {
  if (const std::optional<RtpRtcpPair>& channels = subsession->channels()) {
    // RTP last: it is the one to keep when a camera names one channel for both.
    AddRoute({static_cast<uint8_t>(channels->rtcp), PacketKind::kRtcp, subsession});
    AddRoute({static_cast<uint8_t>(channels->rtp), PacketKind::kRtp, subsession});
  }
  return true;
}

void BaseTransport::AddRoute(Route route) {
  // A channel has one route at most, and the newest one replaces the older.
  std::erase_if(routes_, [&](const Route& old) { return old.channel == route.channel; });
  de_interleave_.AddChannel(route.channel);
  routes_.push_back(std::move(route));
}

bool BaseTransport::SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                               ByteView packet) {
  const std::optional<RtpRtcpPair>& channels = subsession.channels();
  return channels && SendInterleaved(packet, static_cast<uint8_t>(channels->Of(kind)));
}

void BaseTransport::ReportError(int code, const std::string& text) {
  // A copy, as the callback may destroy this transport.
  if (const ErrorCallback on_error = on_error_) on_error(code, text);
}

void BaseTransport::ReportConnectionLost(int code, const std::string& text) {
  // The callback may drop the last outside owner, and members are still used after it. The
  // transport must therefore be held by a shared_ptr.
  const std::shared_ptr<BaseTransport> keep_alive = shared_from_this();
  if (client_ && client_->ReconnectForLogin()) return;
  const unsigned resets = resets_;
  ReportError(code, text);
  // If the callback has reset the transport, a client found here belongs to a new connection and
  // must not hear of the old loss.
  if (client_ && resets == resets_) client_->OnConnectionLost(code, text);
}

// The clock is read once for a handful of small items, and after each large one: a packet that
// holds many units may cost a while, since each of them may make a frame.
size_t BaseTransport::DeInterleave(ByteView received, MonotonicTime deadline) {
  constexpr unsigned kItemsBetweenReadings = 16;
  constexpr size_t kBytesBetweenReadings = 16 * 1024;
  const MonotonicTime arrival = MonotonicNow();
  const unsigned resets = resets_;
  interrupted_ = false;
  ByteView rest = received;
  // A turn of several calls may be over before this one: what came waits for the next.
  if (arrival >= deadline) {
    interrupted_ = !received.empty();
    return 0;
  }
  size_t unread_bytes = 0;  // of the items since the clock was last read
  for (unsigned items = 1;; ++items) {
    const ByteView before = rest;
    const std::optional<RtpDeInterleave::Item> item = de_interleave_.Next(rest);
    if (!item) break;
    if (!Dispatch(*item, arrival)) {
      // Puts the refused packet back, so that it is the first item of the next call.
      rest = before;
      interrupted_ = true;
      break;
    }
    // The remaining bytes came over the connection that was just given up, so they count as used.
    if (resets != resets_) return received.size();
    unread_bytes += item->bytes.size();
    // Without a deadline the clock is not read again. Otherwise it is read at every 16th item, or
    // sooner once 16 KiB have gathered.
    if (deadline == MonotonicTime::max() ||
        (items % kItemsBetweenReadings != 0 && unread_bytes < kBytesBetweenReadings)) {
      continue;
    }
    unread_bytes = 0;
    if (MonotonicNow() >= deadline) {
      interrupted_ = !rest.empty();
      break;
    }
  }
  return received.size() - rest.size();
}

bool BaseTransport::Dispatch(const RtpDeInterleave::Item& item, MonotonicTime arrival) {
  switch (item.kind) {
    case RtpDeInterleave::Kind::kPacket:
      return RoutePacket(item.channel, item.bytes, arrival);
    case RtpDeInterleave::Kind::kMessage:
      if (client_) client_->incomingDataHandler(AsText(item.bytes));
      return true;
    case RtpDeInterleave::Kind::kOversized:
      if (client_) client_->OnOversizedMessage();
      return true;
  }
  return true;
}

// False means "not now" and stops DeInterleave. Packets for an unknown channel or a subsession
// that is gone are dropped with true, as they would otherwise block the stream for good.
bool BaseTransport::RoutePacket(uint8_t channel, ByteView packet, MonotonicTime arrival) {
  const auto route = std::find_if(routes_.begin(), routes_.end(),
                                  [&](const Route& known) { return known.channel == channel; });
  if (route == routes_.end()) return true;
  if (const auto subsession = route->subsession.lock()) {
    // RTCP still passes while the subsession is held back, unless an RTP packet ahead of it has
    // stopped the reading.
    if (route->kind == PacketKind::kRtp && subsession->held_back()) return false;
    subsession->Receive(route->kind, packet, arrival);
  }
  return true;
}

// The size goes out with its high byte first and has to fit 16 bits: 300 becomes 1 and 44.
std::array<uint8_t, 4> InterleaveHeader(uint8_t channel, size_t size) {
  return {'$', channel, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

}  // namespace tolvik::transport
