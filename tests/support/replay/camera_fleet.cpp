/*
 * Starts a child process that runs one replay server and the simulated cameras, and learns their
 * ports from what it prints. For two cameras the line could be "40001 40002 40003": the replay
 * server's port, then those of cameras 1 and 2. A camera's number is therefore also its index in
 * the parent's list of ports.
 */
#include "support/replay/camera_fleet.h"

#include <unistd.h>

#include <iostream>
#include <list>
#include <sstream>
#include <stdexcept>

#include "support/loopback.h"
#include "support/replay/replay_server.h"
#include "support/replay/rtsp_dialogue.h"
#include "util/concat.h"

namespace tolvik::test {
namespace {

// Prints its ports on one line, and serves until it is killed.
void ServeCameras(const Clip& clip, int count) {
  RaiseDescriptorLimit();
  const ReplayServer streams(clip);
  std::cout << streams.port();

  const auto loop = std::make_shared<sim::EventLoop>();
  // A list never moves its elements, so each camera stays at its address while others are added.
  // They all run on the one loop.
  std::list<sim::Camera> cameras;
  for (int number = 1; number <= count; ++number) {
    sim::CameraOptions options = ReplayCameraOptions(number, streams.port());
    options.loop = loop;
    std::cout << ' ' << cameras.emplace_back(options).http_port();
  }
  // The flush matters: the process never exits, so a line left in the buffer would keep the parent
  // waiting until its limit.
  std::cout << std::endl;
  while (true) ::pause();
}

}  // namespace

sim::CameraOptions ReplayCameraOptions(int number, uint16_t rtsp_port) {
  // The families alternate: cameras 1 and 3 are kVozOza, camera 2 is kZidIzo.
  return {.family = number % 2 == 0 ? sim::Family::kZidIzo : sim::Family::kVozOza,
          .parameters = {{"Server.RTSP.S0.port", std::to_string(rtsp_port)},
                         {"Server.RTSP.S0.Unicast.RTP0.url", ReplayPath(number)}}};
}

std::string CameraElement(int number, uint16_t http_port, const sim::Login& login) {
  std::ostringstream element;
  // The values are written as they are, so a user or password must not contain a quote, an
  // ampersand or an angle bracket.
  element << "<Device Number='" << number << "' Enabled='1' ipAddress='" << kLoopback << "' Port='"
          << http_port << "' username='" << login.user << "' password='" << login.password << "'/>";
  return element.str();
}

CameraFleet::CameraFleet(const Clip& clip, int count)
    : process_([&] { ServeCameras(clip, count); }) {
  // The newline is printed last, so once it is there no port is missing or cut short.
  if (!WaitUntil([&] { return process_.Output().ends_with('\n'); })) {
    throw std::runtime_error("the cameras did not start: " + process_.Errors());
  }
  std::istringstream line(process_.Output());
  for (uint16_t port = 0; line >> port;) ports_.push_back(port);
}

std::string CameraFleet::StreamUrl(int number) const {
  return Concat("rtsp://", kLoopback, ":", rtsp_port(), ReplayPath(number));
}

std::string CameraFleet::Elements(int first, int last) const {
  std::string elements;
  for (int number = first; number <= last; ++number) {
    // An index past the last camera makes at() throw.
    elements += CameraElement(number, ports_.at(number));
  }
  return elements;
}

}  // namespace tolvik::test
