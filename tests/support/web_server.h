// Apache's HTTP server in a child process. Link test_https.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/certificate.h"
#include "support/subprocess.h"
#include "tools/camera/net/reserved_port.h"

namespace tolvik::test {

// It serves the files of its own folder, and takes PUT and DELETE there, on a plain port and on a
// secure one that speaks HTTP/2. Paths that begin with /basic or /digest ask for that login.
class WebServer {
 public:
  static constexpr const char* kUser = "viewer";
  static constexpr const char* kPassword = "sesame";

  // Returns when the server listens. The directives are for both ports; ${PLAIN} and ${SECURE}
  // stand for the two base URLs. Throws with the server's own words when it cannot start.
  explicit WebServer(std::string_view directives = "");

  uint16_t port() const { return plain_.number(); }
  uint16_t secure_port() const { return secure_.number(); }
  std::string Url(std::string_view path) const;
  std::string SecureUrl(std::string_view path) const;
  const Certificate& certificate() const { return certificate_; }

  // The file behind /<name>.
  std::string File(std::string_view name) const { return root_.File(name); }

  // A line for each request that has ended, such as "https HTTP/2.0 GET /basic/x 200 viewer".
  std::string AccessLog() const { return ReadFile(own_files_.File("access")); }

 private:
  const sim::ReservedPort plain_;
  const sim::ReservedPort secure_;
  const Certificate certificate_;
  const TempDir root_;
  const TempDir own_files_;
  std::optional<Subprocess> server_;
};

}  // namespace tolvik::test
