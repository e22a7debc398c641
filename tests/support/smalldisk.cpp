/*
 * Gives a test process a private mount namespace with a size-limited tmpfs in it, then fills that
 * file system until only a wanted amount is free. mountSmallDisk has to succeed first, or
 * leaveRoom would fill whatever disk dir lies on.
 */
#include "tests/support/smalldisk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

std::string mountSmallDisk(const std::string& dir, std::size_t bytes) {
  if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own: ") + std::strerror(errno);
  // Nothing mounted here is seen outside.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (mount("rpg-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("cannot mount a tmpfs: ") + std::strerror(errno);
  return "";
}

void leaveRoom(const std::string& dir, std::size_t room) {
  std::string filler = dir + "/.filler";
  // The old filler goes first so that its blocks count as free again, which lets a later call
  // leave more room than an earlier one.
  std::filesystem::remove(filler);
  struct statvfs v{};
  ASSERT_EQ(statvfs(dir.c_str(), &v), 0);
  std::size_t free = static_cast<std::size_t>(v.f_bavail) * v.f_bsize;
  if (free <= room) return;
  int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<char> block(65536, 'x');
  for (std::size_t left = free - room; left > 0;) {
    ssize_t n = write(fd, block.data(), std::min(left, block.size()));
    // A full disk ends the filling early without failing the test.
    if (n <= 0) break;
    left -= static_cast<std::size_t>(n);
  }
  close(fd);
}
