/*
 * Plays an HTTPS server step by step in the thread that calls Serve, which takes new connections
 * and moves each as far as its socket allows. ALPN settles whether a connection speaks HTTP/2,
 * through nghttp2, or HTTP/1.1, read by hand. Both record what they receive in one list of
 * requests, and the index there names the request in Respond, Send and Close. Respond and Send
 * only queue, so the bytes leave at the next Serve or at Close. Over HTTP/1.1 they are queued as
 * called, so Respond must come before Send.
 */
#include "support/scripted_https_peer.h"

#include <fcntl.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "util/text.h"

namespace tolvik::test {
namespace {

template <auto Release>
struct Deleter {
  void operator()(auto* resource) const { Release(resource); }
};
using SslContext = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL_free>>;
using Session = std::unique_ptr<nghttp2_session, Deleter<nghttp2_session_del>>;

// HTTP/2 when the client offers it (RFC 7301 section 3.2: the server's preference decides).
int SelectProtocol(SSL* /*ssl*/, const unsigned char** chosen, unsigned char* chosen_size,
                   const unsigned char* offered, unsigned int offered_size, void* /*unused*/) {
  // Each name follows its length in one byte, and the closing NUL is left out of the size. The
  // list is static because the chosen name points into it after the callback has returned.
  static constexpr unsigned char kOurs[] = "\x02h2\x08http/1.1";
  // With no protocol in common the handshake still goes on, and the connection is then taken as
  // HTTP/1.1.
  return SSL_select_next_proto(const_cast<unsigned char**>(chosen), chosen_size, kOurs,
                               sizeof kOurs - 1, offered, offered_size) == OPENSSL_NPN_NEGOTIATED
             ? SSL_TLSEXT_ERR_OK
             : SSL_TLSEXT_ERR_NOACK;
}

SslContext MakeContext(const Certificate& certificate) {
  SslContext context(SSL_CTX_new(TLS_server_method()));
  if (!context ||
      SSL_CTX_use_certificate_file(context.get(), certificate.certificate_file().c_str(),
                                   SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context.get(), certificate.key_file().c_str(),
                                  SSL_FILETYPE_PEM) != 1) {
    throw std::runtime_error("TLS context: " + std::to_string(ERR_get_error()));
  }
  // A write that has to be repeated may find outgoing at another address, as the string grows in
  // between. Without the second mode OpenSSL would refuse the repeat.
  SSL_CTX_set_mode(context.get(),
                   SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_alpn_select_cb(context.get(), &SelectProtocol, nullptr);
  return context;
}

std::string_view AsView(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

// nghttp2 keeps the address of this object as its user data, so it must not move once the session
// is made. After End it stays in the list with its socket closed, so its requests can still be
// found.
struct ScriptedHttpsPeer::Connection {
  Connection(SSL_CTX* context, UniqueFd accepted, std::vector<HttpsRequest>& all)
      : socket(std::move(accepted)), ssl(SSL_new(context)), requests(all) {
    ::fcntl(socket.get(), F_SETFL, ::fcntl(socket.get(), F_GETFL) | O_NONBLOCK);
    // The SSL object does not own the descriptor; socket closes it.
    SSL_set_fd(ssl.get(), socket.get());
    SSL_set_accept_state(ssl.get());
  }

  void Serve() {
    if (!socket) return;
    if (!handshaken && !Handshake()) return;
    // Reading comes first, so that what nghttp2 has to say to the new frames leaves in the same
    // call.
    Receive();
    Transmit();
  }

  bool Handshake() {
    if (SSL_do_handshake(ssl.get()) != 1) {
      // A handshake that merely waits for the socket is taken up again at the next Serve.
      if (!IsWaiting(-1)) End();
      return false;
    }
    handshaken = true;
    const unsigned char* protocol = nullptr;
    unsigned int size = 0;
    SSL_get0_alpn_selected(ssl.get(), &protocol, &size);
    // Without ALPN the size is 0 and the view is empty, so session stays null, which marks
    // HTTP/1.1 from here on.
    if (AsView(protocol, size) == "h2") StartHttp2();
    return true;
  }

  void StartHttp2() {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &OnBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &OnHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &OnData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &OnStreamClose);
    nghttp2_session* made = nullptr;
    nghttp2_session_server_new(&made, callbacks, this);
    // The session has its own copy of the callbacks.
    nghttp2_session_callbacks_del(callbacks);
    session.reset(made);
    // HTTP/2 requires SETTINGS as the server's first frame, even an empty one. Transmit sends it.
    nghttp2_submit_settings(made, NGHTTP2_FLAG_NONE, nullptr, 0);
  }

  void Receive() {
    std::array<char, 16384> buffer{};
    // Reads until OpenSSL asks to wait, since it may hold decrypted bytes that the socket no
    // longer shows. A close by the client also gives a result of 0 or less, but not one that
    // waits, so it ends the connection.
    for (;;) {
      const int got = SSL_read(ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
      if (got <= 0) {
        if (!IsWaiting(got)) End();
        return;
      }
      const std::string_view bytes(buffer.data(), static_cast<size_t>(got));
      if (session) {
        if (nghttp2_session_mem_recv(session.get(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size()) < 0) {
          return End();
        }
      } else {
        ReceiveHttp11(bytes);
      }
    }
  }

  // One request for each connection, as the tunnel makes them. All after the head is body.
  void ReceiveHttp11(std::string_view bytes) {
    if (http11_request) return void(requests[*http11_request].body.append(bytes));
    unread.append(bytes);
    // The search covers everything gathered so far, so a blank line split between two reads is
    // still found.
    const size_t end = unread.find("\r\n\r\n");
    if (end == std::string::npos) return;
    HttpsRequest& request = requests.emplace_back();
    http11_request = requests.size() - 1;
    request.protocol = "HTTP/1.1";
    request.head = unread.substr(0, end + 4);
    request.method = unread.substr(0, unread.find(' '));
    // What came in the same read after the blank line already belongs to the body.
    request.body = unread.substr(end + 4);
    unread.clear();
  }

  void Transmit() {
    if (session) {
      const uint8_t* data = nullptr;
      // The data is nghttp2's own and lasts only until the next call, so it is copied. ReadBody is
      // called from in here for the streams that have a body to send.
      for (ssize_t size; (size = nghttp2_session_mem_send(session.get(), &data)) > 0;) {
        outgoing.append(AsView(data, static_cast<size_t>(size)));
      }
    }
    while (socket && !outgoing.empty()) {
      const int sent = SSL_write(ssl.get(), outgoing.data(), static_cast<int>(outgoing.size()));
      // What was not taken stays at the front of outgoing, and new bytes are added behind it. So
      // the repeat begins with the same bytes, as SSL_write demands.
      if (sent <= 0) {
        if (!IsWaiting(sent)) End();
        return;
      }
      outgoing.erase(0, static_cast<size_t>(sent));
    }
  }

  // Must directly follow the call that gave the result, because SSL_get_error also looks at the
  // error queue of the thread.
  bool IsWaiting(int result) const {
    const int error = SSL_get_error(ssl.get(), result);
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
  }

  // Ends every request of the connection, those of closed streams included, as streams keeps its
  // entries. A second call changes nothing more.
  void End() {
    socket.Reset();
    for (const auto& [stream, request] : streams) requests[request].ended = true;
    if (http11_request) requests[*http11_request].ended = true;
  }

  bool Carries(size_t request) const {
    // An empty optional equals no index, so this is false on an HTTP/2 connection.
    return http11_request == request ||
           std::any_of(streams.begin(), streams.end(),
                       [&](const auto& entry) { return entry.second == request; });
  }

  int32_t StreamOf(size_t request) const {
    for (const auto& [stream, index] : streams) {
      if (index == request) return stream;
    }
    return -1;
  }

  // The fields are header lines, each with its own line end. HTTP/1.1 sends them as they are, and
  // the last "\r\n" here adds the blank line that closes the head.
  void Respond(size_t request, int status, std::string_view fields) {
    if (!session) {
      outgoing +=
          "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n" + std::string(fields) + "\r\n";
      return;
    }
    std::vector<std::pair<std::string, std::string>> texts = {{":status", std::to_string(status)}};
    while (!fields.empty()) {
      std::string_view line = TakeUntil(fields, '\n');
      const std::string_view name = TakeUntil(line, ':');
      if (Trim(name).empty()) continue;
      // HTTP/2 wants names in lower case: "Content-Type: text/plain" becomes content-type with
      // text/plain.
      texts.emplace_back(ToLower(Trim(name)), Trim(line));
    }
    // The pairs point into texts, so they are made once texts has stopped growing. nghttp2 copies
    // names and values on submission, so both may go when this returns.
    std::vector<nghttp2_nv> pairs;
    pairs.reserve(texts.size());
    for (auto& [name, value] : texts) {
      pairs.push_back({reinterpret_cast<uint8_t*>(name.data()),
                       reinterpret_cast<uint8_t*>(value.data()), name.size(), value.size(),
                       NGHTTP2_NV_FLAG_NONE});
    }
    // A body is announced even if none is queued yet. ReadBody sets no end flag, so the stream
    // stays open for later calls of Send.
    nghttp2_data_provider body{.source = {}, .read_callback = &ReadBody};
    nghttp2_submit_response(session.get(), StreamOf(request), pairs.data(), pairs.size(), &body);
  }

  void Send(size_t request, std::string_view body) {
    if (!session) return void(outgoing.append(body));
    const int32_t stream = StreamOf(request);
    unsent_bodies[stream].append(body);
    // Wakes a stream that ReadBody has deferred; nghttp2 would not ask it for data again
    // otherwise.
    nghttp2_session_resume_data(session.get(), stream);
  }

  static Connection& Of(void* self) { return *static_cast<Connection*>(self); }

  static int OnBeginHeaders(nghttp2_session* /*session*/, const nghttp2_frame* frame, void* self) {
    // Trailers also come as HEADERS but in another category, and must not count as a new request.
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    Connection& connection = Of(self);
    connection.requests.push_back({.protocol = "HTTP/2"});
    connection.streams[frame->hd.stream_id] = connection.requests.size() - 1;
    return 0;
  }

  static int OnHeader(nghttp2_session* /*session*/, const nghttp2_frame* frame, const uint8_t* name,
                      size_t name_size, const uint8_t* value, size_t value_size, uint8_t /*flags*/,
                      void* self) {
    HttpsRequest* request = Of(self).RequestOf(frame->hd.stream_id);
    if (!request) return 0;
    if (AsView(name, name_size) == ":method") request->method = AsView(value, value_size);
    // Builds a head like that of HTTP/1.1, one line to a field, in which the pseudo-headers appear
    // too, as in ":method: POST".
    request->head.append(AsView(name, name_size))
        .append(": ")
        .append(AsView(value, value_size))
        .append("\r\n");
    return 0;
  }

  static int OnData(nghttp2_session* /*session*/, uint8_t /*flags*/, int32_t stream,
                    const uint8_t* data, size_t size, void* self) {
    if (HttpsRequest* request = Of(self).RequestOf(stream))
      request->body.append(AsView(data, size));
    return 0;
  }

  // The stream keeps its place in streams, so its request can still be found by index.
  static int OnStreamClose(nghttp2_session* /*session*/, int32_t stream, uint32_t code,
                           void* self) {
    if (HttpsRequest* request = Of(self).RequestOf(stream)) {
      request->ended = true;
      request->reset_code = code;
    }
    return 0;
  }

  static ssize_t ReadBody(nghttp2_session* /*session*/, int32_t stream, uint8_t* destination,
                          size_t room, uint32_t* /*flags*/, nghttp2_data_source* /*source*/,
                          void* self) {
    std::string& unsent = Of(self).unsent_bodies[stream];
    // Returning 0 would send an empty DATA frame; deferring parks the stream until Send resumes
    // it.
    if (unsent.empty()) return NGHTTP2_ERR_DEFERRED;
    // Takes no more than there is room for: of 20000 bytes with room for 16384, 3616 wait for the
    // next call.
    const size_t size = unsent.copy(reinterpret_cast<char*>(destination), room);
    unsent.erase(0, size);
    return static_cast<ssize_t>(size);
  }

  // The pointer holds only until the list of requests grows, so the callbacks use it at once and
  // do not keep it.
  HttpsRequest* RequestOf(int32_t stream) {
    const auto found = streams.find(stream);
    return found == streams.end() ? nullptr : &requests[found->second];
  }

  UniqueFd socket;
  const Ssl ssl;
  // Shared by the connections of one peer. It may move its elements as it grows, so requests are
  // remembered by index.
  std::vector<HttpsRequest>& requests;
  bool handshaken = false;
  Session session;                    // for HTTP/2
  std::map<int32_t, size_t> streams;  // to the index of their request
  std::map<int32_t, std::string> unsent_bodies;
  std::optional<size_t> http11_request;  // for HTTP/1.1
  std::string unread;                    // of its head
  // Plain bytes for SSL_write: whole HTTP/2 frames, or the text of HTTP/1.1.
  std::string outgoing;
};

ScriptedHttpsPeer::ScriptedHttpsPeer()
    : context_(MakeContext(certificate_).release(), &SSL_CTX_free) {
  certificate_.Trust();
}

ScriptedHttpsPeer::~ScriptedHttpsPeer() = default;

void ScriptedHttpsPeer::Serve() {
  while (UniqueFd accepted = listener_.Accept()) {
    connections_.push_back(
        std::make_unique<Connection>(context_.get(), std::move(accepted), requests_));
  }
  for (const auto& connection : connections_) connection->Serve();
}

ScriptedHttpsPeer::Connection* ScriptedHttpsPeer::ConnectionOf(size_t request) const {
  for (const auto& connection : connections_) {
    if (connection->Carries(request)) return connection.get();
  }
  // Reached when the index belongs to no connection, so a mistaken test fails here rather than
  // answering another request.
  throw std::out_of_range("no request " + std::to_string(request));
}

void ScriptedHttpsPeer::Respond(size_t request, int status, std::string_view fields) {
  ConnectionOf(request)->Respond(request, status, fields);
}

void ScriptedHttpsPeer::Send(size_t request, std::string_view body) {
  ConnectionOf(request)->Send(request, body);
}

void ScriptedHttpsPeer::Close(size_t request) {
  Connection& connection = *ConnectionOf(request);
  // Tries once to send what is queued; what the socket does not take now is lost. Over HTTP/2 the
  // other requests on the connection end with this one.
  connection.Transmit();
  connection.End();
}

}  // namespace tolvik::test
