#include "host/status_codes.h"

#include <cerrno>

#include <boost/regex.hpp>

#include "util/numbers.h"

namespace tolvik {
namespace {

// Runs of errno values whose Windows Sockets numbers are consecutive too.
struct ErrorRun {
  int first_errno;
  int last_errno;
  int first_winsock;
};

constexpr ErrorRun kErrorRuns[] = {
    {EINTR, EINTR, 10004},
    {EBADF, EBADF, 10009},
    {EACCES, EFAULT, 10013},
    {EINVAL, EINVAL, 10022},
    {EMFILE, EMFILE, 10024},
    {EAGAIN, EAGAIN, 10035},
    {EINPROGRESS, EINPROGRESS, 10036},
    {EALREADY, EALREADY, 10037},
    {ENOTSOCK, ECONNREFUSED, 10038},
    {ELOOP, ELOOP, 10062},
    {ENAMETOOLONG, ENAMETOOLONG, 10063},
    {EHOSTDOWN, EHOSTUNREACH, 10064},
    {ENOTEMPTY, ENOTEMPTY, 10066},
    {EUSERS, EUSERS, 10068},
    {EDQUOT, EDQUOT, 10069},
    {ESTALE, ESTALE, 10070},
    {EREMOTE, EREMOTE, 10071},
};
static_assert(ECONNREFUSED - ENOTSOCK == 10061 - 10038);

}  // namespace

int32_t FilterHttpStatus(uint32_t status) {
  return status >= 200 && status <= 600 ? static_cast<int32_t>(status) : -1;
}

int32_t HttpStatusToStatusCode(uint32_t status) {
  const int32_t filtered = FilterHttpStatus(status);
  return filtered < 0 ? GetStatusCode2() : filtered;
}

int32_t GetStatusToHttpMap(int32_t status) {
  if (status == GetStatusCodeMinus1()) return 503;
  if (status == GetStatusCode1()) return 401;
  return -1;
}

int32_t ParseHttpStatusLine(std::string_view text) {
  static const boost::regex kStatusLine(R"(HTTP\/\d+\.\d+ (\d+) (.*))");
  const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  boost::cmatch match;
  if (!boost::regex_match(line.data(), line.data() + line.size(), match, kStatusLine)) return -1;
  return FilterHttpStatus(DecimalOrZero(match.str(1)));
}

int ErrnoToWinsockError(int error) {
  for (const ErrorRun& run : kErrorRuns) {
    if (run.first_errno <= error && error <= run.last_errno) {
      return run.first_winsock + (error - run.first_errno);
    }
  }
  return SaturateToInt(int64_t{error} + 12000);
}

}  // namespace tolvik
