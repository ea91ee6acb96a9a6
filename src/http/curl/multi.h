// libcurl's multi handle, driven socket by socket. curl_multi_fdset would be simpler, but it
// leaves out the descriptors from FD_SETSIZE on, and in a busy host those are all of ours.
#pragma once

#include <poll.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "http/curl/handles.h"
#include "util/fd_set.h"
#include "util/unique_fd.h"

namespace tolvik::ipcam {

class CurlMulti {
 public:
  struct Finished {
    CURL* easy;
    CURLcode result;
  };

  CurlMulti();

  void Add(CURL* easy) { curl_multi_add_handle(handle_.get(), easy); }
  void Remove(CURL* easy) { curl_multi_remove_handle(handle_.get(), easy); }

  // libcurl reads a socket once when told to, which under TLS is one record, so taking all that has
  // arrived needs rounds. The first looks at every socket and each further one only at those that
  // were still ready, so that they come to an end even while other sockets keep receiving.
  void BeginRounds();
  // False when there was nothing to do, or libcurl failed.
  bool RunRound();

  std::optional<Finished> NextFinished();

  // Adds the sockets, and a descriptor that turns readable when libcurl's next timer is due.
  int PrepareFdSets(FdSets& sets);

 private:
  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socket_data);

  bool Act(curl_socket_t socket);
  // -1 when there is no timer.
  long MillisecondsToTimer();

  CurlLibrary library_;
  std::map<int, short> watched_;  // socket to poll events; libcurl updates it to its last moment
  std::vector<pollfd> round_;
  UniqueFd timer_;
  std::unique_ptr<CURLM, CurlDeleter<curl_multi_cleanup>> handle_;
};

}  // namespace tolvik::ipcam
