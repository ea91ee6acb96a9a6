// A self-signed TLS certificate, made for one test. Link test_https.
#pragma once

#include <string>

#include "support/temp_dir.h"

namespace tolvik::test {

class Certificate {
 public:
  // The names are those of subjectAltName.
  explicit Certificate(const std::string& names = "IP:127.0.0.1,DNS:localhost");
  ~Certificate();

  std::string certificate_file() const { return files_.File("certificate.pem"); }
  std::string key_file() const { return files_.File("key.pem"); }

  // From now on, and while it lives, it stands in for the system's trust store in the libcurl
  // handles that the code linked into the test creates.
  void Trust() const;

 private:
  TempDir files_;
};

}  // namespace tolvik::test
