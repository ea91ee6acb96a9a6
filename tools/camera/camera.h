// A simulated camera on 127.0.0.1: its CGI scripts, its event-notify and talk-back ports, and a
// stream from the source that it is given. Every operation is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/camera/cgi/factory_settings.h"
#include "tools/camera/cgi/scripts.h"
#include "tools/camera/messages.h"
#include "tools/camera/net/tcp_server.h"
#include "tools/camera/stream_source.h"

namespace tolvik::sim {

struct CameraOptions {
  Family family = Family::kZidIzo;
  Login login;
  // Over the factory settings and the ports.
  std::map<std::string, std::string> parameters;
  bool powered = true;
  // 0 takes a port that the system hands out, as the other ports always do.
  uint16_t http_port = 0;
  // Cameras can share a thread. Without one, the camera starts its own.
  std::shared_ptr<EventLoop> loop;
  // Runs on that thread, and must not call a camera.
  std::function<void(const CgiRequest&)> on_request;
};

// What the camera does with some CGI requests in place of carrying them out.
struct Fault {
  enum Kind {
    kReset,
    kClose,
    kStall,  // holds the connection until the client gives up
  };

  Kind kind = kReset;
  std::string body_part;  // it is for requests whose body contains this
  int skip = 0;           // so many of them are carried out first
  int times = 1;
  std::string sent_first;  // with kClose, a wrong answer; with kStall, half of one
};

class Camera {
 public:
  explicit Camera(CameraOptions options = {},
                  std::unique_ptr<StreamSource> stream = std::make_unique<NoStream>());
  ~Camera();

  // The ports stay the same for the camera's life, whether it is on or off.
  uint16_t http_port() const { return http_.port(); }
  uint16_t event_port() const { return events_.port(); }
  uint16_t talk_back_port() const { return talk_back_.port(); }
  uint16_t rtsp_port() const { return stream_->port(); }

  // Off, it drops its connections and refuses new ones. It keeps its parameters.
  void SetPower(bool on);

  // By full dotted name. Setting one has the effect of an update, but any value is taken.
  std::string Get(std::string_view name) const;
  void Set(std::string_view name, std::string_view value);

  // Every CGI request so far, in order, also those that were refused or met a fault.
  std::vector<CgiRequest> Requests() const;
  std::vector<std::string> RequestBodies() const;
  // The same, and forgets them.
  std::vector<CgiRequest> TakeRequests();
  void AddFault(Fault fault);

  // Inputs are closed at rest. A client that connects later is told their state.
  void SetInput(int number, bool closed, std::optional<int64_t> unix_seconds = std::nullopt);
  size_t EventClients() const;
  void SendToEventClients(std::string_view bytes);
  void ResetEventClients();

  // Motion and rules are reported for as long as they last; the other two reach only a stream that
  // is playing.
  void SetMotion(bool moving);
  void SetRule(const std::string& name, bool active);
  void Tamper() { PushMetadata(TamperMessage()); }
  void PushMetadata(const std::string& message);

  // The packets that arrived intact.
  std::vector<TalkBackPacket> TalkBack() const;

 private:
  void ServeCgi(TcpServer::Connection& connection);
  const Fault* FaultFor(const CgiRequest& request);
  void ServeTalkBack(TcpServer::Connection& connection);
  void SendKeepAlive();
  // Empty while event notification is off.
  std::string InputState(std::optional<int64_t> unix_seconds) const;
  // Brings the stream in line with the power, the parameters and the scene.
  void UpdateStream();

  struct Scene {
    bool moving = false;
    std::set<std::string> active_rules;
  };

  const CameraOptions options_;
  const std::shared_ptr<EventLoop> loop_;  // its lock guards all that follows
  const std::unique_ptr<StreamSource> stream_;
  TcpServer http_;
  TcpServer events_;
  TcpServer talk_back_;
  std::optional<EventLoop::Watch> keep_alive_;

  bool powered_ = false;
  Parameters parameters_;
  std::optional<StreamSettings> streaming_;
  Scene scene_;
  std::vector<Fault> faults_;
  std::vector<CgiRequest> requests_;
  std::vector<TalkBackPacket> heard_;
};

}  // namespace tolvik::sim
