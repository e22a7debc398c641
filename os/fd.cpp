/*
 * Closes descriptors; close() releases first, so the destructor cannot close one twice.
 */
#include "os/fd.h"

#include <unistd.h>

#include "os/syscall.h"

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  int fd = release();
  if (fd < 0) return true;
  return closeOnce(fd) == 0;
}
