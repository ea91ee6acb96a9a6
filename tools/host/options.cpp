#include "tools/host/options.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>

#include "util/numbers.h"
#include "util/text.h"

namespace tolvik::testbench {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxCameras = 255;
constexpr const char* kLibraryName = "libtolvik.so";

constexpr const char* kAbout =
    "Loads the Tolvik plug-in as a video-management server would, and shows what it sends.\n";

constexpr const char* kDetails =
    R"(The cameras' password is taken from the environment variable TOLVIK_PASSWORD. Without it, and
where a camera has no user or port, the plug-in's defaults are used. Cameras are numbered from 1.
The plug-in keeps them in Tolvik.xml in the working directory, and starts with those it finds there.

A document whose root has a Delta attribute is passed on as configuration, any other as a command,
each as soon as its </Ostra> has been read.

Example: TOLVIK_PASSWORD=... tolvik-host root@camera.example --record clips --time 60)";

const std::map<std::string, LogLevel> kLogLevels = {{"trace", LogLevel::kTrace},
                                                    {"info", LogLevel::kInfo},
                                                    {"notice", LogLevel::kNotice},
                                                    {"error", LogLevel::kError}};

std::optional<uint16_t> ParsePort(std::string_view text) {
  const int port = DecimalOrZero(text);
  if (port < 1 || port > UINT16_MAX || std::to_string(port) != text) return std::nullopt;
  return port;
}

// The messages do not repeat the text, which may hold a password by mistake.
CameraOption ParseCamera(std::string_view text, size_t number) {
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("camera " + std::to_string(number) + ": " + why);
  };
  CameraOption camera;
  if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
    camera.user = text.substr(0, at);
    text.remove_prefix(at + 1);
    if (Contains(*camera.user, ":")) fail(std::string("give the password in ") + kPasswordVariable);
  }
  const bool has_port = Contains(text, ":");
  camera.address = TakeUntil(text, ':');
  camera.port = ParsePort(text);
  if (camera.address.empty() || (has_port && !camera.port)) {
    fail("expected [USER@]ADDRESS[:PORT], with a port from 1 to 65535");
  }
  return camera;
}

// Beside the program in a build folder, or where an installation puts it.
std::string FindLibrary() {
  const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path installed = folder / TOLVIK_INSTALLED_LIBRARY_FOLDER / kLibraryName;
  const fs::path beside = folder / kLibraryName;
  return !fs::exists(beside) && fs::exists(installed) ? installed : beside;
}

void AddSeconds(CLI::App& app, const char* name, const char* help, auto& seconds) {
  const auto store = [&seconds, name](double value) {
    if (!(value >= 0.01 && value <= 1e9)) {
      throw CLI::ValidationError(name, "expected a positive number of seconds");
    }
    seconds = Options::Seconds(value);
  };
  app.add_option_function<double>(name, store, help)->option_text("SECONDS");
}

}  // namespace

std::optional<Options> ParseOptions(int argc, const char* const* argv) {
  Options options;
  std::vector<std::string> cameras;
  std::string level = "info";

  CLI::App app(kAbout, "tolvik-host");
  app.footer(kDetails)->allow_extras();
  app.add_option("CAMERA", cameras, "[USER@]ADDRESS[:PORT]")->option_text("...");
  app.add_option("--library", options.library, "The plug-in (default: the one built with this)")
      ->option_text("FILE");
  app.add_option("--documents", options.documents, "Pass on XML documents; - is standard input")
      ->option_text("FILE");
  app.add_option("--record", options.record_folder, "Write each stream's frames to a file there")
      ->option_text("FOLDER");
  AddSeconds(app, "--time", "Stop after this long (default: on Ctrl-C)", options.run_time);
  AddSeconds(app, "--status", "Time between status lines (default: 5)", options.status_interval);
  app.add_option("--log", level, "Show log lines from trace, info (default), notice or error up")
      ->check(CLI::IsMember(kLogLevels))
      ->option_text("LEVEL");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return std::nullopt;
  }
  // Not left to CLI11, whose message would repeat the value of a hopeful --password=.
  for (const std::string& extra : app.remaining()) {
    const size_t name_length = extra.starts_with("--") ? extra.find('=') : 2;
    if (extra != "--") throw std::runtime_error("unknown option " + extra.substr(0, name_length));
  }
  if (cameras.size() > kMaxCameras) throw std::runtime_error("at most 255 cameras");

  for (const std::string& camera : cameras) {
    options.cameras.push_back(ParseCamera(camera, options.cameras.size() + 1));
  }
  if (const char* password = std::getenv(kPasswordVariable)) options.password = password;
  // dlopen would look for a bare name everywhere but in the working directory.
  options.library =
      options.library.empty() ? FindLibrary() : fs::absolute(options.library).string();
  options.log_level = kLogLevels.at(level);
  return options;
}

}  // namespace tolvik::testbench
