// The one owner of a file descriptor: closed when it goes, moved and never
// copied. No system header here, so that any layer may hold one.
#pragma once

#include <utility>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held (its error ignored) and holds fd instead.
  void reset(int fd = -1);
  // Closes it now; false, errno saying why, when the close failed (as it
  // may for writes that did not reach the disk). An interrupted close has
  // closed the descriptor and counts as done.
  bool close();

 private:
  int fd_ = -1;
};
