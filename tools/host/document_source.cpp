/*
 * Cuts a stream of bytes into XML documents at a fixed end tag. Each read adds to a buffer that
 * outlasts the call, so a document, or the tag itself, may be spread over several reads.
 */
#include "tools/host/document_source.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "util/text.h"

namespace tolvik::testbench {
namespace {

constexpr std::string_view kEndTag = "</Ostra>";

[[noreturn]] void Fail(const std::string& path) {
  throw std::system_error(errno, std::generic_category(), "cannot read " + path);
}

}  // namespace

// Standard input is duplicated, so closing file_ at the end leaves the original open.
DocumentSource::DocumentSource(const std::string& path) : path_(path) {
  if (path.empty()) return;
  // Without O_NONBLOCK, opening a named pipe would wait for its writer.
  file_.Reset(path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                          : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file_) Fail(path_);
}

std::vector<std::string> DocumentSource::Read() {
  char buffer[16384];
  const ssize_t count = ::read(file_.get(), buffer, sizeof buffer);
  // The writer has nothing to offer just now, which is not the end.
  if (count < 0 && errno == EAGAIN) return {};
  if (count < 0) Fail(path_);
  unfinished_.append(buffer, count);

  std::vector<std::string> documents;
  for (size_t end = 0; (end = unfinished_.find(kEndTag)) != std::string::npos;) {
    documents.emplace_back(Trim(unfinished_.substr(0, end + kEndTag.size())));
    unfinished_.erase(0, end + kEndTag.size());
  }
  // End of input. Read must not be called again after this, as reading the closed descriptor would
  // throw.
  if (count == 0) {
    file_.Reset();
    if (!Trim(unfinished_).empty()) documents.emplace_back(Trim(unfinished_));
  }
  return documents;
}

}  // namespace tolvik::testbench
