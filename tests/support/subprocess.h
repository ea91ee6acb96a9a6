// Other programs, started without a shell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolvik::test {

// Its output goes to files. It is killed when this goes, and when the thread that started it ends.
class Subprocess {
 public:
  explicit Subprocess(const std::vector<std::string>& command, std::string_view input = "");
  ~Subprocess();

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code, or 128 plus the signal that ended it.
  int Wait();

  // What it has written so far.
  std::string Output() const { return ReadFile(files_.File("out")); }
  std::string Errors() const { return ReadFile(files_.File("err")); }

 private:
  TempDir files_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

struct CommandResult {
  int exit_code;
  std::string output;
  std::string errors;
};

CommandResult RunCommand(const std::vector<std::string>& command, std::string_view input = "");

}  // namespace tolvik::test
