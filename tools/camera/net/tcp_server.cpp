/*
 * Accepts connections and moves bytes between their sockets and the buffers that the handlers use.
 * An event on a connection leads to Serve, which reads, calls the input handler and ends in Flush.
 * Flush sends what it can and is where a single connection is dropped, so nothing may use a client
 * after it.
 */
#include "tools/camera/net/tcp_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace tolvik::sim {
namespace {

// Both go on until the socket would block, and return false when the peer is gone.

bool Receive(int socket, std::string& input) {
  char block[16384];
  ssize_t count = 0;
  while ((count = ::recv(socket, block, sizeof block, 0)) > 0) input.append(block, count);
  // A count of 0 means that the peer has closed its side; EAGAIN means only that nothing more has
  // come yet.
  return count < 0 && errno == EAGAIN;
}

bool Send(int socket, std::string& output) {
  while (!output.empty()) {
    const ssize_t count = ::send(socket, output.data(), output.size(), MSG_NOSIGNAL);
    // Unsent bytes stay in the output, and the loop calls again when the socket becomes writable.
    if (count < 0) return errno == EAGAIN;
    output.erase(0, count);
  }
  return true;
}

void ResetOnClose(int socket) {
  // With a linger time of 0, close drops unsent data and sends a reset in place of the usual end.
  const linger at_once{.l_onoff = 1, .l_linger = 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
}

}  // namespace

TcpServer::TcpServer(EventLoop& loop, uint16_t port, Handler on_connect, Handler on_input)
    : loop_(loop),
      port_(port),
      on_connect_(std::move(on_connect)),
      on_input_(std::move(on_input)) {}

void TcpServer::Start() {
  listener_.emplace(loop_, port_.Listen(), [this] { Accept(); });
}

void TcpServer::Stop() {
  // Closing alone would leave it listening for as long as a child that was just forked holds it.
  if (listener_) ::shutdown(listener_->fd(), SHUT_RDWR);
  listener_.reset();
  ResetAll();
}

void TcpServer::SendToAll(std::string_view bytes) {
  for (auto client = clients_.begin(); client != clients_.end();) {
    client->output += bytes;
    // Flush may erase the client, so the iterator moves on before the call.
    Flush(client++);
  }
}

void TcpServer::ResetAll() {
  for (const Client& client : clients_) ResetOnClose(client.socket->fd());
  clients_.clear();
}

void TcpServer::Accept() {
  // Takes all the waiting connections, since the loop reports only a change.
  while (
      UniqueFd socket{::accept4(listener_->fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)}) {
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const auto client = clients_.emplace(clients_.end());
    // The handler keeps a list iterator, which stays good while other clients come and go.
    client->socket.emplace(loop_, std::move(socket), [this, client] { Serve(client); });
    // Output added here goes out with the first event, which a new socket brings at once because
    // it is writable.
    if (on_connect_) on_connect_(*client);
  }
}

void TcpServer::Serve(Clients::iterator client) {
  const bool open = Receive(client->socket->fd(), client->input);
  // Unwanted input is still read, then dropped, so that the end of the connection is noticed.
  if (!on_input_ || client->next != Connection::kRead) client->input.clear();
  if (!client->input.empty()) on_input_(*client);
  // A peer that has finished sending still gets the rest of its output, unless a reset was asked
  // for.
  if (!open && client->next != Connection::kReset) client->next = Connection::kCloseWhenSent;
  Flush(client);
}

void TcpServer::Flush(Clients::iterator client) {
  const int socket = client->socket->fd();
  const bool open = Send(socket, client->output);
  const bool reset = client->next == Connection::kReset;
  const bool done = client->next == Connection::kCloseWhenSent && client->output.empty();
  if (reset) ResetOnClose(socket);
  // This may end the watch whose handler is running; the copy that the loop made keeps that
  // handler alive until it returns.
  if (!open || reset || done) clients_.erase(client);
}

}  // namespace tolvik::sim
