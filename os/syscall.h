// For the system's services, the hosts and the tools, which call the
// system directly: what is done with a call that a signal interrupted.
#pragma once

#include <unistd.h>

#include <cerrno>

// A system call that a signal interrupted is made again.
template <typename Call>
auto retryInterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

// Except close: Linux has closed the descriptor even when close is
// interrupted, so it is never made again (the number may already be
// another's) and the interruption counts as done. 0, or -1 with errno.
inline int closeOnce(int fd) {
  int result = ::close(fd);
  return result < 0 && errno == EINTR ? 0 : result;
}
