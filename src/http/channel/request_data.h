// Bodies and header lines of requests, and the setups that put them on an easy handle from a
// channel's prepare step. libcurl copies none of them: each must outlive its transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "http/curl/handles.h"

namespace tolvik::ipcam {

using HeaderLines = std::vector<std::string>;

class IPutData {
 public:
  virtual ~IPutData() = default;
  // Exchanges `body` with the one held.
  virtual void SetData(std::string& body) = 0;
  virtual void SetHeaders(const HeaderLines& lines) = 0;
};

// Its two functions run inside libcurl, so they must not call a channel.
class IPostData {
 public:
  virtual ~IPostData() = default;
  // A `total_size` of 0 announces none.
  virtual void SetHeaders(const HeaderLines& lines, uint32_t total_size) = 0;
  // The read function gets the user data of whichever of these two came last; the seek function
  // gets none.
  virtual void SetReadCallback(curl_read_callback read, void* user_data) = 0;
  virtual void SetSeekCallback(curl_seek_callback seek, void* user_data) = 0;
};

class IHttpHeaders {
 public:
  virtual ~IHttpHeaders() = default;
  virtual void Apply() = 0;
};

struct PostFieldsRequest {
  std::shared_ptr<IHttpHeaders> headers;  // may be null
  std::string body;
};

// Those that take a data object do nothing unless it is of the class below.
void CurlPrepareGet(CURL* easy);
void CurlPrepareDelete(CURL* easy);
void CurlPreparePut(CURL* easy, const std::shared_ptr<IPutData>& data);
void CurlPreparePostFields(CURL* easy, const PostFieldsRequest& request);
void CurlPreparePost(CURL* easy, const std::shared_ptr<IPostData>& data);
// As CurlPreparePost, for a handle that has not been set up for another method.
void CurlPreparePostStream(CURL* easy, const std::shared_ptr<IPostData>& data);

// libcurl's read function for a CCurlPutData. It never rewinds: the body is uploaded once.
size_t CurlPutReadCallback(char* destination, size_t size, size_t count, void* put_data);

struct CCurlPutData : IPutData {
  void SetData(std::string& new_body) override { body.swap(new_body); }
  void SetHeaders(const HeaderLines& lines) override { header_list = MakeCurlList(lines); }

  std::string body;
  size_t read_offset = 0;
  CurlList header_list;
};

struct CCurlPostData : IPostData {
  void SetHeaders(const HeaderLines& lines, uint32_t size) override;
  void SetReadCallback(curl_read_callback function, void* data) override;
  void SetSeekCallback(curl_seek_callback function, void* data) override;

  CurlList header_list;
  curl_read_callback read = nullptr;
  curl_seek_callback seek = nullptr;
  uint32_t total_size = 0;
  void* user_data = nullptr;
};

class CCurlHttpHeaders : public IHttpHeaders {
 public:
  CCurlHttpHeaders(std::function<CURL*()> get_handle, const HeaderLines& lines)
      : get_handle_(std::move(get_handle)), list_(MakeCurlList(lines)) {}

  void Apply() override { curl_easy_setopt(get_handle_(), CURLOPT_HTTPHEADER, list_.get()); }

 private:
  std::function<CURL*()> get_handle_;
  CurlList list_;
};

}  // namespace tolvik::ipcam
