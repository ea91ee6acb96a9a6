#include "http/channel/request_data.h"

namespace tolvik::ipcam {
namespace {

constexpr curl_off_t kUnknownSize = -1;

void SetHeadersIfAny(CURL* easy, const CurlList& list) {
  if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list.get());
}

void SetUpload(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
}

// Always both: options stay on a handle, and an earlier request's size or pointer would make
// libcurl read memory that is not this request's.
void SetPostFields(CURL* easy, const char* fields, curl_off_t size) {
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, fields);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
}

}  // namespace

void CCurlPostData::SetHeaders(const HeaderLines& lines, uint32_t size) {
  header_list = MakeCurlList(lines);
  total_size = size;
}

void CCurlPostData::SetReadCallback(curl_read_callback function, void* data) {
  read = function;
  user_data = data;
}

void CCurlPostData::SetSeekCallback(curl_seek_callback function, void* data) {
  seek = function;
  user_data = data;
}

size_t CurlPutReadCallback(char* destination, size_t size, size_t count, void* put_data) {
  auto& data = *static_cast<CCurlPutData*>(put_data);
  if (data.read_offset >= data.body.size()) return 0;
  const size_t copied = data.body.copy(destination, size * count, data.read_offset);
  data.read_offset += copied;
  return copied;
}

void CurlPrepareGet(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
}

void CurlPrepareDelete(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(easy, CURLOPT_HTTPGET, 0L);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
}

void CurlPreparePut(CURL* easy, const std::shared_ptr<IPutData>& data) {
  auto* put = dynamic_cast<CCurlPutData*>(data.get());
  if (!put) return;
  SetUpload(easy);
  curl_easy_setopt(easy, CURLOPT_INFILESIZE, static_cast<long>(put->body.size()));
  curl_easy_setopt(easy, CURLOPT_READDATA, put);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CurlPutReadCallback);
  SetHeadersIfAny(easy, put->header_list);
}

void CurlPreparePostFields(CURL* easy, const PostFieldsRequest& request) {
  SetPostFields(easy, request.body.data(), static_cast<curl_off_t>(request.body.size()));
  if (request.headers) request.headers->Apply();
}

void CurlPreparePost(CURL* easy, const std::shared_ptr<IPostData>& data) {
  if (!dynamic_cast<const CCurlPostData*>(data.get())) return;
  SetUpload(easy);
  CurlPreparePostStream(easy, data);
}

void CurlPreparePostStream(CURL* easy, const std::shared_ptr<IPostData>& data) {
  const auto* post = dynamic_cast<const CCurlPostData*>(data.get());
  if (!post) return;
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, post->read);
  curl_easy_setopt(easy, CURLOPT_READDATA, post->user_data);
  if (post->seek) curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, post->seek);
  SetPostFields(easy, nullptr, post->total_size != 0 ? post->total_size : kUnknownSize);
  SetHeadersIfAny(easy, post->header_list);
}

}  // namespace tolvik::ipcam
