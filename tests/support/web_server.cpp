/*
 * Runs Apache as a child process on a configuration written for it alone. The constructor writes
 * the configuration, the password files and the certificate, then starts the server and waits for
 * its pid file. Ports, URLs and the root folder go in as Define lines at the top, because the
 * fixed configuration and the test's directives below refer to them as ${...}.
 */
#include "support/web_server.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/loopback.h"

namespace tolvik::test {
namespace {

constexpr const char* kModules[] = {
    "mpm_event",  "alias",      "auth_basic", "auth_digest", "authn_core", "authn_file",
    "authz_core", "authz_user", "dav",        "dav_fs",      "env",        "headers",
    "http2",      "proxy",      "proxy_http", "reflector",   "ssl"};

// Relative names such as pid, errors and basic are resolved against the server root, which -d sets
// to own_files_.
constexpr const char* kConfiguration = R"(
ServerName 127.0.0.1
Listen 127.0.0.1:${PLAIN_PORT}
Listen 127.0.0.1:${SECURE_PORT}
DefaultRuntimeDir .
PidFile pid
Mutex pthread
ErrorLog errors
CustomLog access "%{REQUEST_SCHEME}x %H %m %U %>s %u"
DocumentRoot ${ROOT}
KeepAliveTimeout 120
DavLockDB locks
<Directory ${ROOT}>
  Dav On
</Directory>
<LocationMatch ^/(basic|digest)>
  AuthName camera
  Require valid-user
</LocationMatch>
<LocationMatch ^/basic>
  AuthType Basic
  AuthUserFile basic
</LocationMatch>
<LocationMatch ^/digest>
  AuthType Digest
  AuthUserFile digest
</LocationMatch>
<VirtualHost *:${SECURE_PORT}>
  Protocols h2 http/1.1
  SSLEngine On
  SSLCertificateFile identity.pem
</VirtualHost>
)";

// The password as SHA-1, and the MD5 of "user:realm:password".
constexpr const char* kBasicUsers = "viewer:{SHA}CEo1Ae3vaEXy8eQZjsOiuBz1xrw=\n";
// The realm is part of the hash, so it must stay equal to the AuthName in the configuration.
constexpr const char* kDigestUsers = "viewer:camera:fe035e8c3558c1394d2ab6526f8662b8\n";

std::string Define(const std::string& name, const std::string& value) {
  return "Define " + name + " \"" + value + "\"\n";
}

}  // namespace

WebServer::WebServer(std::string_view directives) {
  std::string text = Define("PLAIN_PORT", std::to_string(port())) +
                     Define("SECURE_PORT", std::to_string(secure_port())) +
                     Define("PLAIN", Url("")) + Define("SECURE", SecureUrl("")) +
                     Define("ROOT", root_.path());
  for (const std::string module : kModules) {
    // "ssl" becomes ssl_module, loaded from mod_ssl.so.
    text += "LoadModule " + module + "_module /usr/lib/apache2/modules/mod_" + module + ".so\n";
  }
  WriteFile(own_files_.File("conf"), text.append(kConfiguration).append(directives));
  WriteFile(own_files_.File("basic"), kBasicUsers);
  WriteFile(own_files_.File("digest"), kDigestUsers);
  // The configuration names no separate key file, so Apache looks for the key in the certificate's
  // file.
  WriteFile(own_files_.File("identity.pem"),
            ReadFile(certificate_.certificate_file()) + ReadFile(certificate_.key_file()));

  // -X keeps Apache in the foreground as a single process, so the pid that Subprocess kills is the
  // server itself.
  std::vector<std::string> command = {"/usr/sbin/apache2", "-X", "-d",
                                      own_files_.path(),   "-f", "conf"};
  if (::geteuid() == 0) {
    // Apache does not serve as root. Its own change of user would undo the kill at our end.
    command.insert(command.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     "--pdeathsig=KILL"});
    // mkdtemp makes folders that only their owner, here root, may enter. The server's new user has
    // to read and write in both.
    for (const TempDir* folder : {&root_, &own_files_}) {
      std::filesystem::permissions(folder->path(), std::filesystem::perms::all);
    }
  }
  // server_ is the last member and so the first destroyed: the server is gone before its folders
  // are.
  server_.emplace(command);

  // Apache binds its ports before it writes the pid file, so from then on a client can connect.
  if (!WaitUntil([this] { return std::filesystem::exists(own_files_.File("pid")); })) {
    // Complaints made before the error log is open go to standard error, later ones to the log.
    throw std::runtime_error("apache2: " + server_->Errors() + ReadFile(own_files_.File("errors")));
  }
}

std::string WebServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()).append(path);
}

std::string WebServer::SecureUrl(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(secure_port()).append(path);
}

}  // namespace tolvik::test
