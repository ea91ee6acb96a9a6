// Files for one test.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvik::test {

// A new directory that goes, with all in it, when this does.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The same as the working directory, where the plug-in keeps its configuration file.
class TempWorkingDir : public TempDir {
 public:
  TempWorkingDir() { std::filesystem::current_path(path()); }
  ~TempWorkingDir() { std::filesystem::current_path(previous_); }

 private:
  const std::filesystem::path previous_ = std::filesystem::current_path();
};

// Empty when the file cannot be read.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view content);

}  // namespace tolvik::test
