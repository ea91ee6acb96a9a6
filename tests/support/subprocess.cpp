/*
 * Starts a child whose standard streams are files in a temporary directory, and collects its exit
 * code once. Both constructors go through Fork, which returns in both processes: the parent leaves
 * the constructor, while the child runs the program or the body. The child ends with _exit, which
 * skips destructors that would remove the parent's files.
 */
#include "support/subprocess.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <system_error>

#include "util/unique_fd.h"

namespace tolvik::test {

Subprocess::Subprocess(const std::vector<std::string>& command, std::string_view input) {
  std::vector<char*> arguments;
  for (const std::string& word : command) arguments.push_back(const_cast<char*>(word.c_str()));
  arguments.push_back(nullptr);

  // execvp returns only when it fails; 127 is also a shell's code for a command not found.
  if (!Fork(input)) return;
  ::execvp(arguments[0], arguments.data());
  ::_exit(127);
}

Subprocess::Subprocess(const std::function<void()>& body) {
  std::fflush(stdout);  // or the child would write it again
  if (!Fork("")) return;
  try {
    body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    ::_exit(1);
  }
  // _exit does not flush, so buffered output would be lost.
  std::fflush(stdout);
  ::_exit(0);
}

bool Subprocess::Fork(std::string_view input) {
  WriteFile(files_.File("in"), input);
  const auto open_file = [this](const char* name, int flags) {
    return UniqueFd(::open(files_.File(name).c_str(), flags | O_CLOEXEC, 0600));
  };
  const UniqueFd streams[] = {open_file("in", O_RDONLY), open_file("out", O_WRONLY | O_CREAT),
                              open_file("err", O_WRONLY | O_CREAT)};
  pid_ = ::fork();
  if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid_ > 0) return false;

  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  for (int fd = 0; fd < 3; ++fd) ::dup2(streams[fd].get(), fd);
  return true;
}

Subprocess::~Subprocess() {
  // The child must have ended before files_ is removed, and Wait also keeps it from staying a
  // zombie.
  Signal(SIGKILL);
  Wait();
}

void Subprocess::Signal(int signal) const {
  // Once the child is reaped, its pid may belong to another process.
  if (!exit_code_) ::kill(pid_, signal);
}

int Subprocess::Wait() {
  if (!exit_code_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by SIGKILL, signal 9, gives 137.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return *exit_code_;
}

CommandResult RunCommand(const std::vector<std::string>& command, std::string_view input) {
  Subprocess process(command, input);
  const int exit_code = process.Wait();
  return {exit_code, process.Output(), process.Errors()};
}

}  // namespace tolvik::test
