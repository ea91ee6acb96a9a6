// Child processes: other programs, started without a shell, or a part of this one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tolvik::test {

// Its output goes to files. It is killed when this goes, and when the thread that started it ends.
class Subprocess {
 public:
  explicit Subprocess(const std::vector<std::string>& command, std::string_view input = "");
  // Runs `body` in a copy of this process, which must have no other thread. The exit code is 0,
  // or 1 when it throws.
  explicit Subprocess(const std::function<void()>& body);
  ~Subprocess();

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // The exit code, or 128 plus the signal that ended it.
  int Wait();

  // What it has written so far.
  std::string Output() const { return ReadFile(files_.File("out")); }
  std::string Errors() const { return ReadFile(files_.File("err")); }

 private:
  // True in the child.
  bool Fork(std::string_view input);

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
