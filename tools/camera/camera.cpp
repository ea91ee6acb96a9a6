/*
 * Acts as a camera through callbacks on an event loop: one server answers CGI requests from a
 * parameter table, a second pushes input states and a third collects talk-back packets. Public
 * methods that touch changing state take the loop's lock, while the private ones take none and
 * count on being run under it. Power, parameters and scene meet in UpdateStream, which decides
 * what the stream source has to do.
 */
#include "tools/camera/camera.h"

#include <sys/timerfd.h>

#include "util/text.h"

namespace tolvik::sim {
namespace {

using Connection = TcpServer::Connection;

constexpr time_t kKeepAliveSeconds = 60;

UniqueFd PeriodicTimer(time_t seconds) {
  UniqueFd timer(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
  // The first expiry needs its own value, because a zero it_value would leave the timer disarmed.
  const itimerspec period{.it_interval = {seconds, 0}, .it_value = {seconds, 0}};
  ::timerfd_settime(timer.get(), 0, &period, nullptr);
  return timer;
}

std::string InputName(int number) { return "DIDO.DI.Ch" + std::to_string(number) + ".trig"; }

Connection::Next AfterFault(Fault::Kind kind) {
  if (kind == Fault::kReset) return Connection::kReset;
  // A stalled connection stays open, and further input is ignored.
  return kind == Fault::kClose ? Connection::kCloseWhenSent : Connection::kIgnoreInput;
}

}  // namespace

Camera::Camera(CameraOptions options, std::unique_ptr<StreamSource> stream)
    : options_(std::move(options)),
      loop_(options_.loop ? options_.loop : std::make_shared<EventLoop>()),
      stream_(std::move(stream)),
      http_(*loop_, options_.http_port, {}, [this](Connection& client) { ServeCgi(client); }),
      events_(*loop_, 0, [this](Connection& client) { client.output = InputState({}); }, {}),
      talk_back_(*loop_, 0, {}, [this](Connection& client) { ServeTalkBack(client); }),
      parameters_(FactorySettings(options_.family)) {
  // The ports are known once the servers exist. They go in before the caller's parameters, which
  // can therefore replace them.
  parameters_.Set("Event.Notify.tcp.listenport", std::to_string(event_port()));
  parameters_.Set("AudioOut.Ch0.tcp.port", std::to_string(talk_back_port()));
  parameters_.Set("Server.RTSP.S0.port", std::to_string(rtsp_port()));
  for (const auto& [name, value] : options_.parameters) parameters_.Set(name, value);
  // powered_ starts as false, so a camera created without power returns early and starts nothing.
  SetPower(options_.powered);
}

// The servers and the timer call back into this object, so they are stopped before its members go.
Camera::~Camera() { SetPower(false); }

void Camera::SetPower(bool on) {
  const auto lock = loop_->Lock();
  // Repeating the present state changes nothing, so existing connections survive a second
  // SetPower(true).
  if (std::exchange(powered_, on) == on) return;
  // Reads powered_, so it has to follow the exchange above.
  UpdateStream();
  for (TcpServer* server : {&events_, &talk_back_, &http_}) on ? server->Start() : server->Stop();
  keep_alive_.reset();
  if (on)
    keep_alive_.emplace(*loop_, PeriodicTimer(kKeepAliveSeconds), [this] { SendKeepAlive(); });
}

std::string Camera::Get(std::string_view name) const {
  const auto lock = loop_->Lock();
  return parameters_.Get(name);
}

void Camera::Set(std::string_view name, std::string_view value) {
  const auto lock = loop_->Lock();
  parameters_.Set(name, value);
  UpdateStream();
}

std::vector<CgiRequest> Camera::Requests() const {
  const auto lock = loop_->Lock();
  return requests_;
}

std::vector<std::string> Camera::RequestBodies() const {
  std::vector<std::string> bodies;
  // Requests returns a copy, so moving the bodies out leaves the camera's own record whole.
  for (CgiRequest& request : Requests()) bodies.push_back(std::move(request.body));
  return bodies;
}

std::vector<CgiRequest> Camera::TakeRequests() {
  const auto lock = loop_->Lock();
  return std::exchange(requests_, {});
}

void Camera::AddFault(Fault fault) {
  const auto lock = loop_->Lock();
  faults_.push_back(std::move(fault));
}

void Camera::SetInput(int number, bool closed, std::optional<int64_t> unix_seconds) {
  const auto lock = loop_->Lock();
  // Stored first, because InputState builds its record from the parameters. The record covers all
  // four channels, not just the one that changed.
  parameters_.Set(InputName(number), closed ? "close" : "open");
  events_.SendToAll(InputState(unix_seconds));
}

size_t Camera::EventClients() const {
  const auto lock = loop_->Lock();
  return events_.connections();
}

void Camera::SendToEventClients(std::string_view bytes) {
  const auto lock = loop_->Lock();
  events_.SendToAll(bytes);
}

void Camera::ResetEventClients() {
  const auto lock = loop_->Lock();
  events_.ResetAll();
}

void Camera::SetMotion(bool moving) {
  const auto lock = loop_->Lock();
  scene_.moving = moving;
  UpdateStream();
}

void Camera::SetRule(const std::string& name, bool active) {
  const auto lock = loop_->Lock();
  scene_.active_rules.erase(name);
  if (active) scene_.active_rules.insert(name);
  UpdateStream();
}

void Camera::PushMetadata(const std::string& message) {
  const auto lock = loop_->Lock();
  stream_->PushMetadata(message);
}

std::vector<TalkBackPacket> Camera::TalkBack() const {
  const auto lock = loop_->Lock();
  return heard_;
}

void Camera::ServeCgi(Connection& connection) {
  const std::optional<CgiRequest> request = ParseCgiRequest(connection.input);
  if (!request) return;
  // Recorded before faults and login are looked at, so refused requests appear too.
  requests_.push_back(*request);
  if (options_.on_request) options_.on_request(*request);

  // A fault replaces the script entirely: the parameters keep their values.
  if (const Fault* fault = FaultFor(*request)) {
    connection.output = fault->sent_first;
    connection.next = AfterFault(fault->kind);
    return;
  }
  connection.output = RunScript(*request, options_.login, parameters_);
  connection.next = Connection::kCloseWhenSent;
  UpdateStream();  // before the answer goes out
}

// Takes the first fault that is due and uses up one of its times. With skip 1 and times 1, the
// first matching request passes, the second is hit and the third passes. A request that one fault
// skips can still meet a later one in the list.
const Fault* Camera::FaultFor(const CgiRequest& request) {
  for (Fault& fault : faults_) {
    if (fault.times == 0 || !Contains(request.body, fault.body_part)) continue;
    if (fault.skip == 0) {
      --fault.times;
      return &fault;
    }
    --fault.skip;
  }
  return nullptr;
}

void Camera::ServeTalkBack(Connection& connection) {
  for (TalkBackPacket& packet : TakeTalkBackPackets(connection.input)) {
    heard_.push_back(std::move(packet));
  }
}

void Camera::SendKeepAlive() {
  uint64_t periods = 0;
  // Reading the count makes the timer wait for its next expiry. Several missed periods give one
  // record, and a read with nothing due fails and sends nothing.
  if (::read(keep_alive_->fd(), &periods, sizeof periods) > 0) events_.SendToAll(KeepAliveRecord());
}

std::string Camera::InputState(std::optional<int64_t> unix_seconds) const {
  if (parameters_.Get("Event.Notify.tcp.enable") != "yes") return "";
  unsigned mask = 0;
  // Bit i is set while channel i is closed: with just 0 and 1 closed the mask is 3, and opening
  // channel 0 leaves 2.
  for (int i = 0; i < 4; ++i) mask |= parameters_.Get(InputName(i)) == "close" ? 1U << i : 0;
  return InputRecord(mask, unix_seconds);
}

void Camera::UpdateStream() {
  std::vector<std::string> state{
      MotionMessage(scene_.moving && parameters_.Get("MD.enable") == "yes")};
  for (const std::string& rule : scene_.active_rules) state.push_back(RuleMessage(rule));
  // Refreshed on every call, even when the stream itself stays as it is.
  stream_->RepeatMetadata(state);

  std::optional<StreamSettings> wanted;
  if (powered_) {
    wanted = ReadStreamSettings(parameters_);
    wanted->user = options_.login.user;
    wanted->password = options_.login.password;
  }
  // Start or Stop is called only when the settings differ, so an unrelated parameter does not
  // interrupt a playing stream. New settings lead to Start without a Stop before it, so a source
  // must accept Start while it is running.
  if (std::exchange(streaming_, wanted) == wanted) return;
  wanted ? stream_->Start(*wanted) : stream_->Stop();
}

}  // namespace tolvik::sim
