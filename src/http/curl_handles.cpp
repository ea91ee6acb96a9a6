#include "http/curl_handles.h"

namespace tolvik::ipcam {

CurlList MakeCurlList(const std::vector<std::string>& lines) {
  CurlList list;
  for (const std::string& line : lines) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (!list) list.reset(head);
  }
  return list;
}

}  // namespace tolvik::ipcam
