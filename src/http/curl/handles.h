// Owners of libcurl's resources.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

namespace tolvik::ipcam {

template <auto Release>
struct CurlDeleter {
  void operator()(auto* resource) const { Release(resource); }
};

// One count on libcurl's global state. Each handle holds one, so that state goes with the last.
class CurlLibrary {
 public:
  CurlLibrary() : initialised_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;
  ~CurlLibrary() {
    if (initialised_) curl_global_cleanup();
  }

 private:
  const bool initialised_;
};

class CurlMulti;

class CurlEasy {
 public:
  CURL* get() const { return handle_.get(); }

  // Connections are kept in the multi handle. It stays for as long as a transfer might reuse one.
  void KeepAlive(std::shared_ptr<CurlMulti> multi) { multi_ = std::move(multi); }

 private:
  CurlLibrary library_;
  std::shared_ptr<CurlMulti> multi_;
  std::unique_ptr<CURL, CurlDeleter<curl_easy_cleanup>> handle_{curl_easy_init()};
};

// libcurl does not copy a list: it must outlive the transfers that use it. Null when empty.
using CurlList = std::unique_ptr<curl_slist, CurlDeleter<curl_slist_free_all>>;

CurlList MakeCurlList(const std::vector<std::string>& lines);

// Empty when libcurl has none.
std::string GetInfoText(CURL* easy, CURLINFO what);

}  // namespace tolvik::ipcam
