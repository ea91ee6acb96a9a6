// XML documents that follow each other in a file or a pipe.
#pragma once

#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace tolvik::testbench {

class DocumentSource {
 public:
  // "-" is standard input, and "" no source. Throws std::system_error when it cannot be opened.
  explicit DocumentSource(const std::string& path);

  // To wait on; -1 once there is no more to come.
  int fd() const { return file_.get(); }

  // Reads once and returns the documents that are whole now. Text that is left over at the end
  // counts as one too, so that the plug-in can say what is wrong with it.
  std::vector<std::string> Read();

 private:
  const std::string path_;
  UniqueFd file_;
  std::string unfinished_;
};

}  // namespace tolvik::testbench
