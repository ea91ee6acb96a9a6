#include "util/fd_set.h"

#include <algorithm>

namespace tolvik {

void FdSet::Add(int fd) {
  if (fd < 0) return;
  MakeRoom(static_cast<size_t>(fd) + 1);
  words_[fd / kWordBits] |= Word{1} << fd % kWordBits;
}

bool FdSet::Contains(int fd) const {
  return fd >= 0 && fd / kWordBits < words_.size() &&
         (words_[fd / kWordBits] >> fd % kWordBits & 1) != 0;
}

void FdSet::Clear() { std::fill(words_.begin(), words_.end(), 0); }

fd_set* FdSet::Native(int count) {
  MakeRoom(std::max(count, FD_SETSIZE));
  return reinterpret_cast<fd_set*>(words_.data());
}

void FdSet::MakeRoom(size_t count) {
  const size_t needed = (count + kWordBits - 1) / kWordBits;
  if (words_.size() < needed) words_.resize(needed);
}

void FdSets::Clear() {
  read.Clear();
  write.Clear();
  error.Clear();
}

int FdSets::Select(int count, std::chrono::milliseconds timeout) {
  timeval limit{.tv_sec = timeout.count() / 1000, .tv_usec = timeout.count() % 1000 * 1000};
  return ::select(count, read.Native(count), write.Native(count), error.Native(count), &limit);
}

}  // namespace tolvik
