// Counts the frames of every stream and, if asked to, writes them to files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tolvik/plugin.h"
#include "util/clock.h"

namespace tolvik::testbench {

struct StreamFormat;

class Streams {
 public:
  // With an empty `record_folder` nothing is written. Throws when the folder cannot be made.
  explicit Streams(std::filesystem::path record_folder);

  void Take(const HostEventRecord& frame);

  // One line for each stream, on the time since the last.
  void PrintStatus();

  // Closes the files and names them. Throws std::runtime_error when one of them is incomplete.
  void Finish();

 private:
  struct Meter {
    const StreamFormat* format = nullptr;
    MonotonicTime since;
    uint64_t frames = 0;
    uint64_t bytes = 0;
  };

  struct Recording {
    int camera = 0;
    std::ofstream file;
    uint64_t frames = 0;
  };

  void Record(int camera, const StreamFormat& format, const HostEventRecord& frame);

  const std::filesystem::path record_folder_;
  std::map<uint32_t, Meter> meters_;             // by address word
  std::map<std::string, Recording> recordings_;  // by path: each codec has a file of its own
};

}  // namespace tolvik::testbench
