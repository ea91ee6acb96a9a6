/*
 * Has openssl write a self-signed certificate, and gives the trusted one to each libcurl handle at
 * its creation. A single pointer says which is trusted, so a later Trust replaces an earlier one.
 */
#include "support/certificate.h"

#include <curl/curl.h>

#include <stdexcept>

#include "support/subprocess.h"

namespace tolvik::test {
namespace {

const Certificate* trusted = nullptr;

}  // namespace

Certificate::Certificate(const std::string& names) {
  const CommandResult result =
      RunCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                  "-noenc", "-days", "2", "-subj", "/O=Tolvik tests", "-addext",
                  "subjectAltName=" + names, "-out", certificate_file(), "-keyout", key_file()});
  if (result.exit_code != 0) throw std::runtime_error("openssl: " + result.errors);
}

Certificate::~Certificate() {
  // If B was trusted after A, the end of A must leave B in force.
  if (trusted == this) trusted = nullptr;
}

void Certificate::Trust() const { trusted = this; }

// The linker's --wrap sends every call of curl_easy_init here.
extern "C" CURL* __real_curl_easy_init();
extern "C" CURL* __wrap_curl_easy_init() {
  CURL* easy = __real_curl_easy_init();
  // libcurl copies the path, so the temporary string may end here.
  if (trusted) curl_easy_setopt(easy, CURLOPT_CAINFO, trusted->certificate_file().c_str());
  return easy;
}

}  // namespace tolvik::test
