// Lines for the host's log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tolvik/plugin.h"

namespace tolvik {

// As printf. The host gets at most 511 characters, no user or password of a URL, and no login that
// a MaskedLogin holds. errno is as it was.
[[gnu::format(printf, 2, 3)]] void Log(LogLevel level, const char* format, ...);

// A login that the plug-in may send to a camera, which may quote it back: in a refusal, an error
// page, a line of its event stream. While one lives, every line shows "***" in place of the login
// as Basic sends it and as "user:password". Without a password there is nothing to hide.
class MaskedLogin {
 public:
  MaskedLogin() = default;
  // Basic sends no more than `longest` bytes of "user:password" where a camera takes no more.
  MaskedLogin(std::string_view user, std::string_view password,
              size_t longest = std::string_view::npos);
  MaskedLogin(const MaskedLogin& other);
  MaskedLogin(MaskedLogin&& other) noexcept : forms_(std::move(other.forms_)) {}
  MaskedLogin& operator=(MaskedLogin other) noexcept {
    forms_.swap(other.forms_);
    return *this;
  }
  ~MaskedLogin();

 private:
  std::vector<std::string> forms_;
};

}  // namespace tolvik
