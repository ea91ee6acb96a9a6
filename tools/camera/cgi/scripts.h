// The camera's CGI scripts: param.fcgi and vca.cgi over the parameter table, and ptz2.fcgi.
#pragma once

#include <string>

#include "tools/camera/cgi/http.h"
#include "tools/camera/cgi/parameters.h"

namespace tolvik::sim {

struct Login {
  std::string user = "root";
  std::string password = "sesame";
};

// The whole HTTP reply. A script that cannot do what it is asked says so in
// the body of a "200 OK", here with a line that begins "Error".
std::string RunScript(const CgiRequest& request, const Login& login, Parameters& parameters);

}  // namespace tolvik::sim
