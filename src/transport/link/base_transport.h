// What carries one RTSP session to a camera. The base routes what arrives to the client and the
// subsessions; a derived class only moves bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transport/options.h"
#include "transport/rtsp/authenticator.h"
#include "transport/rtsp/de_interleave.h"
#include "transport/rtsp/fields.h"
#include "transport/scheduler.h"
#include "transport/uri/stream_uri.h"
#include "util/bytes.h"
#include "util/clock.h"

namespace tolvik::transport {

class TransportMediaSubsession;
class TransportRTSPClient;

// What may wait for a camera that has stopped reading.
inline constexpr size_t kMaxUnsent = 256 * 1024;

// For failures of the transport itself, never for an RTSP status. The socket transports give a
// negative errno. The callback may destroy the client, the session and the transport.
using ErrorCallback = std::function<void(int code, const std::string& text)>;
using ConnectCallback = std::function<void(int code)>;

// Always owned by a std::shared_ptr, which the client and the subsessions share.
class BaseTransport : public std::enable_shared_from_this<BaseTransport> {
 public:
  BaseTransport(FdSetTaskScheduler& scheduler, const ContentStreamFragmentUri& uri,
                Authenticator authenticator, std::shared_ptr<Options> options,
                ErrorCallback on_error);
  BaseTransport(const BaseTransport&) = delete;
  BaseTransport& operator=(const BaseTransport&) = delete;
  virtual ~BaseTransport() = default;

  // For the owner.

  virtual std::string GetName() const = 0;
  virtual bool IsStreamUsingTcp() const = 0;
  virtual bool SendsReceiverReports() const = 0;
  virtual bool IsSecure() const { return false; }
  // Whether the option "backchannel_audio" is "supported".
  bool IsBackchannelSupported() const;
  const ContentStreamFragmentUri& GetUri() const { return uri_; }
  // For an owner whose destruction has begun: the error callback is not called again.
  void DropErrorCallback() { on_error_ = nullptr; }

  // For the client and the subsessions. None of these calls back before it returns, except that
  // ResetTransport may report an error.

  // Starts to connect and returns 0. The callback gets 0 once requests can be sent; it may be
  // called again, and also after the client has gone.
  virtual int Connect(ConnectCallback on_connected) = 0;
  // Returns 0 when the message was neither sent nor queued.
  virtual size_t SendRtspRequest(ByteView message) = 0;
  virtual bool SendInterleaved(ByteView packet, uint8_t channel) = 0;
  // Ends the connection; the client's destructor calls it. An override calls the base's first,
  // which detaches the client and stops a DeInterleave that is under way.
  virtual void ResetTransport();

  // The way of a subsession's packets: asked for in SETUP (the result is the Transport field),
  // settled by the answer, opened by Register. The base interleaves them in the RTSP connection.
  virtual std::string OfferRoute(TransportMediaSubsession& subsession);
  virtual void AcceptRoute(TransportMediaSubsession& subsession, const TransportField& answer);
  virtual bool RegisterSubsession(const std::shared_ptr<TransportMediaSubsession>& subsession);
  virtual bool SendPacket(const TransportMediaSubsession& subsession, PacketKind kind,
                          ByteView packet);

  bool HasClient() const { return client_ != nullptr; }
  void AttachClient(TransportRTSPClient& client) { client_ = &client; }
  void ReportError(int code, const std::string& text);

  FdSetTaskScheduler& scheduler() const { return scheduler_; }
  const Authenticator& authenticator() const { return authenticator_; }
  const Options& options() const { return *options_; }

 protected:
  // Hands every whole message in `received` to the client and every whole packet to its
  // subsession, and returns how many bytes that used up; the rest must come again, in front of the
  // next bytes. It may be called outside the scheduler's step.
  //
  // Handlers run inside, and may reset the transport (everything then counts as used up) and drop
  // its other owners. So hold shared_from_this() around the call and keep the bytes in place.
  //
  // What one message or packet makes a handler do is bounded, but not what many small ones do,
  // since a camera may send them as fast as a socket takes them. So it stops between two of them
  // once the deadline has passed, and in front of a packet for a track that is held back; then
  // interrupted() tells that whole ones may be left. A deadline that has passed already takes
  // nothing.
  size_t DeInterleave(ByteView received, MonotonicTime deadline = MonotonicTime::max());
  bool interrupted() const { return interrupted_; }
  // Bytes were lost: the next ones given to DeInterleave may start anywhere.
  void Resynchronise() { de_interleave_.Resynchronise(); }

  // For a connection that has ended: reports the error, then fails the unanswered requests; unless
  // the client connects again, which it may do from inside.
  void ReportConnectionLost(int code, const std::string& text);

 private:
  struct Route {
    uint8_t channel;
    PacketKind kind;
    std::weak_ptr<TransportMediaSubsession> subsession;
  };

  void AddRoute(Route route);
  // False for a packet that has to wait.
  bool Dispatch(const RtpDeInterleave::Item& item, MonotonicTime arrival);
  bool RoutePacket(uint8_t channel, ByteView packet, MonotonicTime arrival);

  FdSetTaskScheduler& scheduler_;
  const ContentStreamFragmentUri uri_;
  const Authenticator authenticator_;
  const std::shared_ptr<Options> options_;
  ErrorCallback on_error_;

  TransportRTSPClient* client_ = nullptr;
  RtpDeInterleave de_interleave_;
  std::vector<Route> routes_;
  uint8_t next_channel_ = 0;
  unsigned resets_ = 0;
  bool interrupted_ = false;
};

// The four bytes that go before a packet of at most 65,535 bytes in an RTSP connection.
std::array<uint8_t, 4> InterleaveHeader(uint8_t channel, size_t size);

}  // namespace tolvik::transport
