#include "http/curl/handles.h"

namespace tolvik::ipcam {

CurlList MakeCurlList(const std::vector<std::string>& lines) {
  CurlList list;
  for (const std::string& line : lines) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!list) list.reset(head);
  }
  return list;
}

std::string GetInfoText(CURL* easy, CURLINFO what) {
  const char* text = nullptr;
  curl_easy_getinfo(easy, what, &text);
  return text ? text : "";
}

}  // namespace tolvik::ipcam
