// For the machine layer's own sources and the tools, which call the
// system directly: a system call that a signal interrupted is made again.
#pragma once

#include <cerrno>

template <typename Call>
auto retryInterrupted(Call call) {
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}
