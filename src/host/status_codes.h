// The status numbers of the host's connection documents, and how other codes map to them.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvik {

constexpr int32_t GetStatusCodeMinus1() { return -1; }
constexpr int32_t GetStatusCode0() { return 0; }  // connected
constexpr int32_t GetStatusCode1() { return 1; }  // enabled, but not connected
constexpr int32_t GetStatusCode2() { return 2; }  // an answer without a valid HTTP status
constexpr int32_t GetStatusCode3() { return 3; }
constexpr int32_t GetStatusCode4() { return 4; }
constexpr int32_t GetStatusCode5() { return 5; }
constexpr int32_t GetStatusCode6() { return 6; }
constexpr int32_t GetStatusCode7() { return 7; }
constexpr int32_t GetStatusCode8() { return 8; }
constexpr int32_t GetStatusCode9() { return 9; }
constexpr int32_t GetStatusCode10() { return 10; }

// The status when it lies in 200 to 600, else -1.
int32_t FilterHttpStatus(uint32_t status);
// The same with GetStatusCode2 in place of -1.
int32_t HttpStatusToStatusCode(uint32_t status);
// The HTTP status that stands for one of the host's, or -1.
int32_t GetStatusToHttpMap(int32_t status);

// The status in the first line of an HTTP answer, through FilterHttpStatus; -1 without one.
int32_t ParseHttpStatusLine(std::string_view text);

// The Windows Sockets error of the same name, or `error` + 12000 where there is none.
int ErrnoToWinsockError(int error);

}  // namespace tolvik
