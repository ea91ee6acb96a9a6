// The status and the header fields of a response, collected line by line.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/channel/response_status.h"
#include "util/text.h"

namespace tolvik::ipcam {

class ResponseHead {
 public:
  // Of a line with its line end. A status line starts anew. True for the line that ends the head.
  bool AddLine(std::string_view line);

  const ResponseStatus& status() const { return status_; }
  // The first value of that name in any case: HTTP/2 has names in small letters.
  std::optional<std::string_view> Find(std::string_view name) const;
  // Every value of that name, in their order.
  std::vector<std::string_view> FindAll(std::string_view name) const;

 private:
  ResponseStatus status_;
  std::multimap<std::string, std::string, std::less<>> fields_;  // in small letters
};

}  // namespace tolvik::ipcam
