// An HTTPS server on loopback that answers only what a test tells it to. It speaks HTTP/2, through
// nghttp2, to a client that offers it, and HTTP/1.1 to one that does not. It has no thread: call
// Serve in every pass. Link test_https.
//
//   ScriptedHttpsPeer peer;
//   ASSERT_TRUE(RunHttpUntil([&] { return peer.Serve(), !peer.requests().empty(); }));
//   peer.Respond(0, 200);
//   peer.Send(0, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/certificate.h"
#include "support/loopback.h"

struct ssl_ctx_st;

namespace tolvik::test {

struct HttpsRequest {
  std::string protocol;  // "HTTP/2" or "HTTP/1.1"
  std::string method;
  std::string head;  // for HTTP/2, each field as a line "name: value", the pseudo-fields first
  std::string body;  // what has come so far
  bool ended = false;
  uint32_t reset_code = 0;  // with which HTTP/2 ended the stream, when it did
};

class ScriptedHttpsPeer {
 public:
  // With a certificate of its own, which the libcurl handles created from now on trust.
  ScriptedHttpsPeer();
  ScriptedHttpsPeer(const ScriptedHttpsPeer&) = delete;
  ScriptedHttpsPeer& operator=(const ScriptedHttpsPeer&) = delete;
  ~ScriptedHttpsPeer();

  uint16_t port() const { return listener_.port(); }

  // Accepts, reads and sends as far as that goes without waiting.
  void Serve();

  // In the order in which they began, one for each stream or HTTP/1.1 connection.
  const std::vector<HttpsRequest>& requests() const { return requests_; }

  // The status and the fields of the answer. Its body follows with Send, and does not end.
  void Respond(size_t request, int status, std::string_view fields = "");
  void Send(size_t request, std::string_view body);
  // Ends the connection that carries the request.
  void Close(size_t request);

 private:
  struct Connection;

  Connection* ConnectionOf(size_t request) const;

  const Certificate certificate_;
  const std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_;
  Listener listener_;
  std::vector<HttpsRequest> requests_;
  std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace tolvik::test
