// Descriptor sets for select() that grow: a busy host has descriptors far above FD_SETSIZE.
#pragma once

#include <sys/select.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace tolvik {

// A negative descriptor is never a member, so callers need not check for a closed socket.
class FdSet {
 public:
  void Add(int fd);
  bool Contains(int fd) const;
  void Clear();

  // For select(), with room for the descriptors below `count`.
  fd_set* Native(int count);

 private:
  using Word = unsigned long;  // the kernel's layout: bit n of an array of longs
  static constexpr size_t kWordBits = 8 * sizeof(Word);

  void MakeRoom(size_t count);

  std::vector<Word> words_;
};

// What one pass of the loop waits on and, after Select, what is ready.
struct FdSets {
  FdSet read;
  FdSet write;
  FdSet error;

  void Clear();

  // select() over the descriptors below `count`, with its result and its errno.
  int Select(int count, std::chrono::milliseconds timeout);
};

}  // namespace tolvik
