// The configuration connection to one camera. Requests go out strictly one at a time, each over a
// TCP connection of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "camera/cgi/reply.h"
#include "camera/cgi/request_queue.h"
#include "host/log.h"
#include "util/fd_set.h"
#include "util/unique_fd.h"

namespace tolvik {

struct CgiEndpoint {
  std::string address;
  std::string log_name;  // the address without a login typed into it: it starts every log line
  uint16_t port = 80;
  std::string credentials;
  MaskedLogin masked_login;  // an error page may quote the request
};

// When the next connection may be made, after one has ended.
enum class NextConnect { kAtOnce, kAfterInterval };

class CgiSession {
 public:
  // Gets every reply that is for the readers, and tells whether it held anything to read.
  using ReplyHandler = std::function<bool(const CgiReply&)>;

  // `endpoint` and `queue` must outlive the session.
  CgiSession(const CgiEndpoint& endpoint, RequestQueue& queue, ReplyHandler handler);

  bool is_open() const { return exchange_.has_value(); }
  // Our own IPv4 address as the camera sees it. Empty until something has been sent.
  const std::string& local_address() const { return local_address_; }

  // Whether the session is closed and no failure is being waited out. Times are Unix seconds.
  bool MayConnect(int64_t now) const;
  // Starts the exchange of the front request. The queue must not be empty.
  void ConnectConfigSocket(int64_t now);
  // An exchange that is under way loses its request.
  void CloseConfigSocket(NextConnect next);
  // The waiting requests are lost.
  void DropQueuedRequests();

  // Whether a request has gone unanswered for good since ForgetLostRequests.
  bool has_lost_requests() const { return has_lost_requests_; }
  void ForgetLostRequests() { has_lost_requests_ = false; }

  int PrepareFdSets(FdSets& sets) const;
  // True when the host is to hear of changes now, although more requests may wait.
  bool ProcessFdSets(const FdSets& ready);

 private:
  // It lives only as long as its connection, so an idle camera holds no buffer.
  struct Exchange {
    UniqueFd socket;
    CgiRequest request;
    std::string unsent;
    std::string received;
    int64_t last_sent = 0;  // the reply must have ended a time-out after this
  };

  struct Attempt {
    int64_t time = 0;
    bool got_socket = false;
  };

  // These three return false when ProcessFdSets is to return true.
  bool SendConfigSocket(Exchange& exchange);
  bool ReceiveResponse(Exchange& exchange);
  bool HandleResponse(Exchange& exchange);

  bool HandleException(Exchange& exchange);
  bool IsReplyOverdue(const Exchange& exchange) const;
  bool TimeOut();
  void HandleBusyResponse(Exchange& exchange);
  void Deliver(const CgiReply& reply, const std::string& text);

  // The two ends of an exchange that do not lose its request.
  void Finish();
  void RetryLater(Exchange& exchange);

  const char* name() const { return endpoint_.log_name.c_str(); }

  const CgiEndpoint& endpoint_;
  RequestQueue& queue_;
  ReplyHandler handler_;
  std::optional<Exchange> exchange_;
  std::optional<Attempt> last_attempt_;  // none: connect at once
  std::string local_address_;
  bool has_lost_requests_ = false;
};

}  // namespace tolvik
