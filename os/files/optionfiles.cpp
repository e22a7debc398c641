#include "os/files/optionfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/fd.h"
#include "os/syscall.h"

namespace {

std::string reasonOf(int err) {
  switch (err) {
    case ENOENT: return "there is no such file";
    case EACCES: return "permission denied";
    case EISDIR: return "it is a folder";
    case ENXIO: return "it is a pipe that nobody reads";
    case ENOSPC: return "the disk is full";
    default: return std::strerror(err);
  }
}

std::string sizeText(std::size_t bytes) {
  if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// The memory devices that take any write at once: null, zero, full.
bool isSink(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == 1 &&
         (minor(st.st_rdev) == 3 || minor(st.st_rdev) == 5 || minor(st.st_rdev) == 7);
}

// Why an output of this kind cannot be what fd is; empty when it can.
std::string outputKindProblem(int fd, const struct stat& st, OutputKind kind) {
  if (S_ISREG(st.st_mode)) return {};
  if (kind == OutputKind::regularOnly) return "it is not a regular file";
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isSink(st) || isatty(fd)) return {};
  return "it is not a regular file, a pipe or a terminal";
}

}  // namespace

bool readOptionFile(const std::string& path, const char* what, std::size_t limit,
                    std::string& text, std::string& error, bool* missing) {
  if (missing) *missing = false;
  text.clear();
  auto fail = [&](const std::string& why) {
    error = std::string("cannot read ") + what + " \"" + path + "\": " + why;
    return false;
  };
  int fd = retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) {
    int err = errno;
    if (missing && err == ENOENT) *missing = true;
    return fail(reasonOf(err));
  }
  UniqueFd owned(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return fail(reasonOf(errno));
  if (S_ISDIR(st.st_mode)) return fail(reasonOf(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
  const std::string tooLarge = "it is larger than " + sizeText(limit);
  if (static_cast<uint64_t>(st.st_size) > limit) return fail(tooLarge);
  // The size said is not trusted (files of the system say 0): read to the
  // end, but never past the limit.
  char block[4096];
  for (;;) {
    ssize_t n = retryInterrupted([&] { return ::read(fd, block, sizeof block); });
    if (n < 0) return fail(reasonOf(errno));
    if (n == 0) return true;
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      text.clear();
      return fail(tooLarge);
    }
    text.append(block, static_cast<std::size_t>(n));
  }
}

bool checkOptionOutput(const std::string& path, const char* what, OutputKind kind,
                       std::string& error) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return true;  // made when it is opened
  std::string why;
  if (S_ISDIR(st.st_mode)) why = reasonOf(EISDIR);
  else if (kind == OutputKind::regularOnly && !S_ISREG(st.st_mode)) why = "it is not a regular file";
  if (why.empty()) return true;
  error = std::string("cannot write ") + what + " \"" + path + "\": " + why;
  return false;
}

UniqueFd openOptionOutputFd(const std::string& path, const char* what, OutputKind kind,
                            std::string& error) {
  auto fail = [&](const std::string& why) {
    error = std::string("cannot write ") + what + " \"" + path + "\": " + why;
    return UniqueFd();
  };
  // Looked at before it is opened, so that a file of the wrong kind is not
  // truncated first.
  if (!checkOptionOutput(path, what, kind, error)) return UniqueFd();
  struct stat st{};
  UniqueFd fd(retryInterrupted([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  }));
  if (!fd.valid()) return fail(errno == ENOENT ? "its folder does not exist" : reasonOf(errno));
  std::string problem;
  if (::fstat(fd.get(), &st) != 0) problem = reasonOf(errno);
  else problem = outputKindProblem(fd.get(), st, kind);
  // Written blocking from here on, as any output.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (problem.empty() && (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0))
    problem = reasonOf(errno);
  if (!problem.empty()) return fail(problem);
  return fd;
}

std::FILE* openOptionOutput(const std::string& path, const char* what, OutputKind kind,
                            std::string& error) {
  UniqueFd fd = openOptionOutputFd(path, what, kind, error);
  if (!fd.valid()) return nullptr;
  std::FILE* f = ::fdopen(fd.get(), "w");
  if (!f) error = std::string("cannot write ") + what + " \"" + path + "\": " + reasonOf(errno);
  else fd.release();  // the stream has it now
  return f;
}

std::string scriptKindProblem(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return reasonOf(errno);
  if (S_ISDIR(st.st_mode)) return reasonOf(EISDIR);
  // A device is read as a stream: its lines are bounded as a pipe's are.
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {};
  return "it is not a regular file, a pipe or a device";
}
