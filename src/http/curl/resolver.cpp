#include "http/curl/resolver.h"

#include <arpa/inet.h>

#include <initializer_list>
#include <vector>

#include "host/sockets.h"

namespace tolvik::ipcam {
namespace {

// Of the last URL, each being relative to the one before. Empty when one is no URL.
std::string HostOf(std::initializer_list<std::string> urls) {
  const std::unique_ptr<CURLU, CurlDeleter<curl_url_cleanup>> parsed(curl_url());
  for (const std::string& url : urls) {
    constexpr unsigned kAsTransfersDo = CURLU_GUESS_SCHEME | CURLU_ALLOW_SPACE;
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), kAsTransfersDo) != CURLUE_OK)
      return {};
  }
  char* host = nullptr;
  curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0);
  const std::unique_ptr<char, CurlDeleter<curl_free>> owner(host);
  return host ? host : "";
}

bool IsAddress(const std::string& host) {
  in_addr unused{};
  return host.starts_with('[') || ::inet_pton(AF_INET, host.c_str(), &unused) == 1;
}

}  // namespace

CurlResolver::CurlResolver(CURL* easy) : easy_(easy) {
  curl_easy_setopt(easy_, CURLOPT_RESOLVER_START_FUNCTION, &RefuseUnknownName);
  curl_easy_setopt(easy_, CURLOPT_RESOLVER_START_DATA, this);
}

void CurlResolver::BeginTransfer(const std::string& url) {
  addresses_.clear();
  curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, nullptr);
  LookUp(HostOf({url}));
}

// libcurl follows the first Location of a response that is not empty, and no other. Each look-up
// holds up the loop.
void CurlResolver::OnHeaderLine(std::string_view line) {
  if (line.starts_with("HTTP/")) {
    location_seen_ = false;
    return;
  }
  if (location_seen_ || !EqualsIgnoringCase(TakeUntil(line, ':'), "Location")) return;
  const std::string_view location = Trim(line);
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status / 100 != 3 || location.empty()) return;
  location_seen_ = true;
  LookUp(HostOf({CurrentUrl(), std::string(location)}));
}

void CurlResolver::LookUp(const std::string& host) {
  if (host.empty() || IsAddress(host) || addresses_.contains(host)) return;
  const std::optional<sockaddr_in> found = Resolve(host, 0, SocketType::kTcp);
  if (!found) return;
  char address[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &found->sin_addr, address, sizeof address);
  addresses_[host] = address;

  std::vector<std::string> rules;  // host:port:host:port, where an empty port is any, or the same
  for (const auto& [name, known] : addresses_) {
    rules.push_back(std::string(name).append("::").append(known).append(":"));
  }
  connect_to_ = MakeCurlList(rules);
  curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, connect_to_.get());
}

int CurlResolver::RefuseUnknownName(void*, void*, void* self) {
  const auto& resolver = *static_cast<const CurlResolver*>(self);
  const std::string host = HostOf({resolver.CurrentUrl()});
  return IsAddress(host) || resolver.addresses_.contains(host) ? 0 : 1;
}

std::string CurlResolver::CurrentUrl() const { return GetInfoText(easy_, CURLINFO_EFFECTIVE_URL); }

}  // namespace tolvik::ipcam
