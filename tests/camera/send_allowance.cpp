#include "camera/send_allowance.h"

#include <sys/types.h>

#include <algorithm>
#include <cerrno>

std::optional<size_t> tolvik::test::send_allowance;

extern "C" ssize_t __real_send(int socket, const void* data, size_t size, int flags);
extern "C" ssize_t __wrap_send(int socket, const void* data, size_t size, int flags) {
  using tolvik::test::send_allowance;
  if (!send_allowance) return __real_send(socket, data, size, flags);
  if (*send_allowance == 0) {
    errno = EAGAIN;
    return -1;
  }
  const ssize_t sent = __real_send(socket, data, std::min(size, *send_allowance), flags);
  if (sent > 0) *send_allowance -= sent;
  return sent;
}
