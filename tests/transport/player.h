// The protocol layer put together as its owner does it, with steps that wait for their answers.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "transport/rtsp/client.h"

namespace tolvik::test {

struct Outcome {
  int code = 0;
  std::string text;

  bool operator==(const Outcome&) const = default;
};
void PrintTo(const Outcome& outcome, std::ostream* out);

// Reads a source for as long as it lives, and keeps what it gets.
class Reader {
 public:
  explicit Reader(transport::FramedSource& source, size_t buffer_size = 1 << 20);

  std::string Joined(std::string_view prefix = "") const;

  std::vector<std::string> units;
  std::vector<transport::FrameInfo> frames;
  std::function<void()> on_frame;  // runs after the next frame has been asked for

 private:
  void Ask();

  transport::FramedSource& source_;
  std::vector<uint8_t> buffer_;
};

struct PlayerOptions {
  transport::Authenticator login;
  std::string transport_options;
  std::function<void()> each_pass;
};

// The schemes "rtsp" and "rtspu" choose UDP.
class Player {
 public:
  using Command = std::function<unsigned(transport::ResponseHandler)>;

  explicit Player(const std::string& url, PlayerOptions options = {});

  bool RunUntil(const std::function<bool()>& done);
  void RunOnePass();
  Outcome Await(const Command& command);

  Outcome Options();
  // Creates the session.
  Outcome Describe();
  // Initiates and sets up the track and, unless it is a back channel, adds a reader for it.
  Outcome SetUp(size_t index);
  // From DESCRIBE to PLAY, with every track. The first failure, if there is one.
  Outcome Play();

  transport::TransportMediaSubsession& track(size_t index) {
    return *session->subsessions().at(index);
  }
  // Drops session, client and transport.
  void Close();

  transport::FdSetTaskScheduler scheduler;
  std::vector<Outcome> errors;
  std::function<void()> on_error;
  std::deque<Reader> readers;
  std::shared_ptr<transport::BaseTransport> link;
  std::unique_ptr<transport::TransportRTSPClient> client;
  std::unique_ptr<transport::TransportMediaSession> session;

 private:
  std::function<void()> each_pass_;
};

// G.711 in frames of 20 ms.
class QueuedAudio : public transport::FramedSource {
 public:
  void Push(const std::string& frame);
  void End() { handleClosure(); }

 private:
  void doGetNextFrame() override;

  std::deque<std::string> frames_;
};

}  // namespace tolvik::test
