#include "os/fd.h"

#include <unistd.h>

#include <cerrno>

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  int fd = release();
  if (fd < 0) return true;
  // Linux closes the descriptor even when close is interrupted: never again.
  return ::close(fd) == 0 || errno == EINTR;
}
