#include "transport/player.h"

#include <algorithm>

#include "support/loopback.h"
#include "transport/link/groupsock_transport.h"

namespace tolvik::test {

using namespace transport;

void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << "[" << outcome.code << "] " << outcome.text;
}

Reader::Reader(FramedSource& source, size_t buffer_size) : source_(source), buffer_(buffer_size) {
  Ask();
}

void Reader::Ask() {
  source_.getNextFrame(buffer_, [this](const FrameInfo& frame) {
    units.emplace_back(AsText({buffer_.data(), frame.size}));
    frames.push_back(frame);
    Ask();
    if (on_frame) on_frame();
  });
}

std::string Reader::Joined(std::string_view prefix) const {
  std::string joined;
  for (const std::string& unit : units) joined.append(prefix).append(unit);
  return joined;
}

Player::Player(const std::string& url, PlayerOptions options)
    : each_pass_(std::move(options.each_pass)) {
  ContentStreamFragmentUri uri;
  if (uri.Parse(url) != 0) throw std::invalid_argument(url);
  const auto settings = std::make_shared<transport::Options>(options.transport_options);
  const auto report = [this](int code, const std::string& text) {
    errors.push_back({code, text});
    if (on_error) on_error();
  };
  if (uri.transport_type == TransportType::kUdp) {
    link = std::make_shared<GroupsockTransport>(scheduler, uri, options.login, settings, report);
  } else {
    link = std::make_shared<StreamsockTransport>(scheduler, uri, options.login, settings, report);
  }
  client = TransportRTSPClient::createNew(link);
}

bool Player::RunUntil(const std::function<bool()>& done) {
  const auto prepare = [this](FdSets& sets) {
    if (each_pass_) each_pass_();
    return scheduler.fdset(sets);
  };
  return RunPassesUntil(
      prepare, [this](const FdSets& sets) { scheduler.perform(sets); }, done);
}

void Player::RunOnePass() {
  RunUntil([passes = 0]() mutable { return passes++ > 0; });
}

Outcome Player::Await(const Command& command) {
  const auto outcome = std::make_shared<std::optional<Outcome>>();
  if (command([outcome](int code, const std::string& text) { *outcome = {code, text}; }) == 0) {
    return {-1, "not sent"};
  }
  RunUntil([&] { return outcome->has_value(); });
  return outcome->value_or(Outcome{-1, "not answered"});
}

Outcome Player::Options() {
  return Await([&](auto handler) { return client->sendOptionsCommand(handler); });
}

Outcome Player::Describe() {
  Outcome outcome = Await([&](auto handler) { return client->sendDescribeCommand(handler); });
  if (outcome.code == 0) session = TransportMediaSession::createNew(link, outcome.text);
  return outcome;
}

Outcome Player::SetUp(size_t index) {
  TransportMediaSubsession& chosen = track(index);
  if (!chosen.initiate()) return {-1, "not initiated"};
  Outcome outcome = Await([&](auto handler) { return client->sendSetupCommand(chosen, handler); });
  chosen.Register();
  if (chosen.readSource()) readers.emplace_back(*chosen.readSource());
  return outcome;
}

Outcome Player::Play() {
  if (Outcome outcome = Describe(); outcome.code != 0) return outcome;
  for (size_t i = 0; i < session->subsessions().size(); ++i) {
    if (Outcome outcome = SetUp(i); outcome.code != 0) return outcome;
  }
  return Await([&](auto handler) { return client->sendPlayCommand(*session, handler); });
}

void Player::Close() {
  session.reset();
  client.reset();
  link.reset();
}

void QueuedAudio::Push(const std::string& frame) {
  frames_.push_back(frame);
  if (isCurrentlyAwaitingData()) doGetNextFrame();
}

void QueuedAudio::doGetNextFrame() {
  if (frames_.empty()) return;
  const std::string frame = std::move(frames_.front());
  frames_.pop_front();
  std::copy(frame.begin(), frame.end(), destination().begin());
  afterGetting({.size = frame.size(), .duration = std::chrono::milliseconds(20)});
}

}  // namespace tolvik::test
