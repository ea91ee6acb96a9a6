// The command line of tolvik-host.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tolvik/plugin.h"

namespace tolvik::testbench {

inline constexpr const char* kPasswordVariable = "TOLVIK_PASSWORD";

// What is left out is taken from the plug-in's defaults.
struct CameraOption {
  std::string address;
  std::optional<uint16_t> port;
  std::optional<std::string> user;
};

struct Options {
  using Seconds = std::chrono::duration<double>;

  std::vector<CameraOption> cameras;
  std::optional<std::string> password;
  std::string library;
  std::string documents;  // "-" for standard input
  std::string record_folder;
  std::optional<Seconds> run_time;
  Seconds status_interval{5};
  LogLevel log_level = LogLevel::kInfo;
};

// Empty when help was asked for, and printed. Throws std::runtime_error for a bad argument.
std::optional<Options> ParseOptions(int argc, const char* const* argv);

}  // namespace tolvik::testbench
