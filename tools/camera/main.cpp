// tolvik-camera: a simulated camera that is told on standard input what happens in front of it.
#include <CLI/CLI.hpp>
#include <iostream>

#include "tools/camera/camera.h"
#include "tools/camera/live_stream.h"
#include "util/clock.h"
#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::sim {
namespace {

// The help ends with this text. Obey matches the same words, so a change to a command belongs in
// both.
constexpr const char* kCommands = R"(Commands, one to a line on standard input:
  input NUMBER open|closed   an alarm contact, counted from 0; closed at rest
  motion on|off
  rule NAME on|off           an analytics rule: Gate or Loitering
  tamper
  power on|off
  quit
At the end of the input the camera runs on until it is interrupted.
Its password is that in TOLVIK_PASSWORD, or else "sesame".)";

// False when the line is no command.
bool Obey(Camera& camera, std::string_view line) {
  // Each TakeUntil cuts a word off the line, so what is left at the end is the state: "input 2
  // open" gives the command "input", the subject "2" and the line "open".
  const std::string_view command = TakeUntil(line, ' ');
  const std::string subject(command == "input" || command == "rule" ? TakeUntil(line, ' ') : "");
  const bool on = line == "on";
  const bool is_switch = on || line == "off";

  // The number is checked here because DecimalOrZero alone could not tell a bad one from input 0.
  if (command == "input" && ParseDecimal(subject) && (line == "open" || line == "closed")) {
    camera.SetInput(DecimalOrZero(subject), line == "closed", UnixSeconds());
  } else if (command == "motion" && is_switch) {
    camera.SetMotion(on);
  } else if (command == "rule" && is_switch) {
    camera.SetRule(subject, on);
  } else if (command == "power" && is_switch) {
    camera.SetPower(on);
  } else if (command == "tamper") {
    camera.Tamper();
  } else {
    // A blank line is accepted and does nothing. A known command with a wrong state, such as
    // "motion maybe", is refused like an unknown one.
    return command.empty();
  }
  return true;
}

// Returns only on "quit", which lets Main destroy the camera in the normal way. A bad line is
// reported and the next one is read.
void Serve(Camera& camera) {
  for (std::string line; std::getline(std::cin, line);) {
    if (Trim(line) == "quit") return;
    if (!Obey(camera, Trim(line))) std::cerr << "tolvik-camera: no such command: " << line << '\n';
  }
  // A signal handler that returns also ends pause, hence the loop.
  for (;;) ::pause();
}

int Main(int argc, char** argv) {
  CameraOptions options;
  std::string family = "ZID-IZO";
  uint16_t rtsp_port = 0;
  std::vector<std::string> settings;

  CLI::App app("A simulated camera on 127.0.0.1. It prints the requests that it gets.");
  app.footer(kCommands);
  app.add_option("--family", family, "The family of camera")
      ->check(CLI::IsMember({"ZID-IZO", "VOZ-OZA"}))
      ->capture_default_str();
  app.add_option("--port", options.http_port, "The HTTP port; by default any free one");
  app.add_option("--rtsp-port", rtsp_port, "The RTSP port; by default any free one");
  app.add_option("--user", options.login.user, "The user name")->capture_default_str();
  app.add_option("--set", settings, "A parameter that differs from the factory setting")
      ->type_name("NAME=VALUE");
  // On a bad argument or a call for help, this macro returns from Main with the parser's exit
  // code.
  CLI11_PARSE(app, argc, argv);

  // The parser has let only two names through, so the other one simply keeps the default family.
  if (family == "VOZ-OZA") options.family = Family::kVozOza;
  // A variable that is set but empty gives an empty password; only an unset one leaves the
  // default.
  if (const char* password = std::getenv("TOLVIK_PASSWORD")) options.login.password = password;
  for (std::string_view setting : settings) {
    // The name is taken in a statement of its own because TakeUntil also shortens the setting to
    // its value. "A.b=1=2" gives the name "A.b" and the value "1=2".
    const std::string name(TakeUntil(setting, '='));
    options.parameters[name] = setting;
  }
  options.on_request = [](const CgiRequest& request) {
    // Flushed each time, so that a program reading through a pipe sees the request at once.
    std::cout << request.body + '\n' << std::flush;
  };

  Camera camera(options, std::make_unique<LiveStream>(rtsp_port));
  // Printed once the camera exists, since a port asked for as 0 has its number only then.
  std::cout << camera.Get("Brand.prodshortname") + " on 127.0.0.1, HTTP port " +
                   std::to_string(camera.http_port()) + ", RTSP port " +
                   std::to_string(camera.rtsp_port()) + '\n'
            << std::flush;
  Serve(camera);
  return 0;
}

}  // namespace
}  // namespace tolvik::sim

// Startup failures, such as a port that is in use, arrive here as exceptions and become a message
// and exit status 1.
int main(int argc, char** argv) try {
  return tolvik::sim::Main(argc, argv);
} catch (const std::exception& error) {
  std::cerr << "tolvik-camera: " << error.what() << '\n';
  return 1;
}
