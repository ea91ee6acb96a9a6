#include "util/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "util/unique_fd.h"

namespace tolvik {
namespace {

std::string BackupName(const std::string& path) { return path + ".bak"; }

std::string WithErrno(const char* what) {
  const int error = errno;
  return what + std::to_string(error);
}

bool DoneOrMissing(int result) { return result == 0 || errno == ENOENT; }

std::optional<std::string> WriteToDisk(const std::string& path, std::string_view content) {
  // A leftover would keep its rights, and might be a link to some other file.
  ::unlink(path.c_str());
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (!file) return WithErrno("create error ");

  const ssize_t written = ::write(file.get(), content.data(), content.size());
  // EINVAL: this file system has no way to flush.
  if (written < 0 || (::fsync(file.get()) != 0 && errno != EINVAL)) {
    return WithErrno("write error ");
  }
  if (::close(file.Release()) != 0) return WithErrno("close error ");
  if (static_cast<size_t>(written) < content.size()) {
    return "only wrote " + std::to_string(written) + " of " + std::to_string(content.size()) +
           " bytes";
  }
  return std::nullopt;
}

// Whether the file is one that only its owner can read and that holds exactly `content`.
bool AlreadyHolds(const std::string& path, std::string_view content) {
  const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status {};
  if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      (status.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
      static_cast<uint64_t>(status.st_size) != content.size()) {
    return false;
  }
  char chunk[16384];
  while (!content.empty()) {
    const ssize_t count = ::read(file.get(), chunk, std::min(sizeof chunk, content.size()));
    if (count <= 0 || content.substr(0, count) != std::string_view(chunk, count)) return false;
    content.remove_prefix(count);
  }
  return true;
}

bool FlushDirectoryOf(const std::string& path) {
  const std::string name = path.substr(0, path.rfind('/') + 1) + ".";
  const UniqueFd directory(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory && (::fsync(directory.get()) == 0 || errno == EINVAL);
}

bool Swap(const std::string& pending, const std::string& path) {
  const std::string backup = BackupName(path);
  // Without the file, as after a swap that could not be undone, the backup is the only copy.
  if (::access(path.c_str(), F_OK) == 0 && !DoneOrMissing(::unlink(backup.c_str()))) return false;
  if (!DoneOrMissing(std::rename(path.c_str(), backup.c_str()))) return false;
  if (std::rename(pending.c_str(), path.c_str()) != 0) {
    std::rename(backup.c_str(), path.c_str());
    return false;
  }
  // The backup goes only once the new name is known to be on the disk.
  if (FlushDirectoryOf(path)) ::unlink(backup.c_str());
  return true;
}

}  // namespace

std::optional<std::string> ReplaceFile(const std::string& path, std::string_view content) {
  // A save costs a flush to the disk, which holds up the caller; most change nothing.
  if (AlreadyHolds(path, content)) return std::nullopt;
  const std::string pending = path + ".pending";
  std::optional<std::string> error = WriteToDisk(pending, content);
  if (!error && !Swap(pending, path)) error = "xml file swap failed";
  if (error) ::unlink(pending.c_str());
  return error;
}

bool LoadFileOrBackup(const std::string& path,
                      const std::function<bool(const std::string&)>& load) {
  const std::string backup = BackupName(path);
  if (load(path)) {
    ::unlink(backup.c_str());
    return true;
  }
  if (!load(backup)) return false;
  std::rename(backup.c_str(), path.c_str());
  return true;
}

}  // namespace tolvik
