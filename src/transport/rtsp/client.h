// The client side of RTSP (RFC 2326) over any transport.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "transport/link/base_transport.h"
#include "transport/rtsp/authenticator.h"
#include "transport/rtsp/message.h"
#include "transport/session/media_session.h"

namespace tolvik::transport {

// Code 0 is success; the result is then the public methods for OPTIONS and the body otherwise (for
// DESCRIBE the description). A positive code is the RTSP status, with its status line from the code
// on ("404 Not Found"). A negative one is an errno, with a text: -ENOTCONN (-107) when the
// connection ended before the answer. The handler may destroy the client and the session.
using ResponseHandler = std::function<void(int code, const std::string& result)>;

struct PlayParameters {
  std::string start;  // UTC as 20240131T235959Z; without it there is no Range field
  std::string end;
  float scale = 1;  // sent when it is not 1
  float speed = 1;  // likewise
};

// The first request connects the transport; a connection that has ended is made again only for the
// answer to a challenge (see ReconnectForLogin). Each
// send returns the request's CSeq, or 0 when it cannot be sent. The handler, which may be empty, is
// called at most once: never from inside the send, and never after a send that returned 0.
//
// Logins start with the transport's credentials. Those given with a request are copied and serve
// that request and all later ones.
class TransportRTSPClient {
 public:
  // Null without a transport, or when it has a client. The application's name is the user agent
  // until another is set.
  static std::unique_ptr<TransportRTSPClient> createNew(std::shared_ptr<BaseTransport> transport,
                                                        std::string_view application_name = {});
  TransportRTSPClient(const TransportRTSPClient&) = delete;
  TransportRTSPClient& operator=(const TransportRTSPClient&) = delete;
  // Resets the transport, which sends what is waiting (a TEARDOWN). No handler is called.
  ~TransportRTSPClient();

  void setUserAgentString(std::string_view user_agent);

  unsigned sendOptionsCommand(ResponseHandler handler, const Authenticator* login = nullptr);
  unsigned sendOptionsCommand(const TransportMediaSession& session, ResponseHandler handler,
                              const Authenticator* login = nullptr);
  unsigned sendDescribeCommand(ResponseHandler handler, const Authenticator* login = nullptr);
  // Asks for unicast, interleaved or over UDP as the transport says. The subsession need not have
  // been initiated.
  unsigned sendSetupCommand(TransportMediaSubsession& subsession, ResponseHandler handler,
                            const Authenticator* login = nullptr);
  unsigned sendPlayCommand(const TransportMediaSession& session, ResponseHandler handler,
                           const PlayParameters& parameters = {},
                           const Authenticator* login = nullptr);
  // These two have no body when the name is empty, which makes them keep-alives.
  unsigned sendGetParameterCommand(const TransportMediaSession& session, ResponseHandler handler,
                                   std::string_view name = {},
                                   const Authenticator* login = nullptr);
  unsigned sendSetParameterCommand(const TransportMediaSession& session, ResponseHandler handler,
                                   std::string_view name = {}, std::string_view value = {},
                                   const Authenticator* login = nullptr);
  // Also returns 0 when no SETUP has succeeded.
  unsigned sendTeardownCommand(const TransportMediaSession& session, ResponseHandler handler,
                               const Authenticator* login = nullptr);

  // The time-out of the server's Session field in seconds; 0 when it named none.
  unsigned sessionTimeoutParameter() const { return session_ ? session_->timeout_seconds : 0; }

  // For the transport: one whole message from the server, one that was past the limits, and the
  // end of the connection.
  void incomingDataHandler(std::string_view text);
  void OnOversizedMessage();
  void OnConnectionLost(int code, const std::string& text);
  // Before that: true when the client goes on over a new connection instead.
  bool ReconnectForLogin();

 private:
  enum class Link { kNew, kConnecting, kUp, kLost };

  struct Request {
    std::string_view method;
    std::string url;
    bool in_session = false;
    std::string fields;  // whole lines, besides those that every request has
    std::string body;
    ResponseHandler handler;
    // Takes from a successful answer what the client and the subsessions need.
    std::function<void(const RtspMessage&)> absorb;
    unsigned cseq = 0;
    bool challenged = false;  // it has been answered with 401 before
  };

  TransportRTSPClient(std::shared_ptr<BaseTransport> transport, std::string_view user_agent);

  Request SessionRequest(std::string_view method, const TransportMediaSession& session,
                         ResponseHandler handler) const;
  std::string BackchannelField() const;
  void JoinSession(const SessionField& named);

  unsigned Send(Request request, const Authenticator* login);
  bool MakeRoomForRequest();
  void Connect();
  bool Transmit(const Request& request);
  void FailUnanswered(int code, const std::string& text);

  std::optional<Request> TakeRequestFor(const RtspMessage& answer);
  bool RetryWithLogin(Request& request, const RtspMessage& answer);
  void AnswerServer(const RtspMessage& request);

  const std::shared_ptr<BaseTransport> transport_;
  // Callbacks hold this weakly, to learn whether the client is still there.
  const std::shared_ptr<TransportRTSPClient*> self_;
  Link link_ = Link::kNew;
  bool reconnected_for_login_ = false;
  Authenticator authenticator_;
  std::string user_agent_;
  const std::string url_;
  std::string base_url_;  // what control paths are relative to
  std::optional<SessionField> session_;
  unsigned last_cseq_ = 0;
  std::deque<Request> unanswered_;
};

}  // namespace tolvik::transport
