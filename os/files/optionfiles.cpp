#include "os/files/optionfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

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

// The fault of a system error, in the game's terms.
FileFault faultOf(int err) {
  switch (err) {
    case ENOENT: return FileFault::fileNotFound;
    case EACCES:
    case EPERM: return FileFault::permissionDenied;
    case EMFILE:
    case ENFILE: return FileFault::tooManyFiles;
    case ENOSPC: return FileFault::diskFull;
    default: return FileFault::accessError;
  }
}

// The failure to read or write what at path, why saying why.
FileResult refused(FileFault fault, const char* verb, const char* what, const std::string& path,
                   const std::string& why) {
  return {fault, std::string(verb) + " " + what + " \"" + path + "\": " + why};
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

FileResult readOptionFile(const std::string& path, const char* what, std::size_t limit,
                          std::string& text) {
  text.clear();
  auto fail = [&](FileFault fault, const std::string& why) {
    return refused(fault, "cannot read", what, path, why);
  };
  auto failWith = [&](int err) { return fail(faultOf(err), reasonOf(err)); };
  int fd = retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return failWith(errno);
  UniqueFd owned(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0) return failWith(errno);
  if (S_ISDIR(st.st_mode)) return fail(FileFault::accessError, reasonOf(EISDIR));
  if (!S_ISREG(st.st_mode)) return fail(FileFault::accessError, "it is not a regular file");
  const std::string tooLarge = "it is larger than " + sizeText(limit);
  if (static_cast<uint64_t>(st.st_size) > limit) return fail(FileFault::accessError, tooLarge);
  // The size said is not trusted (files of the system say 0): read to the
  // end, but never past the limit.
  char block[4096];
  for (;;) {
    ssize_t n = retryInterrupted([&] { return ::read(fd, block, sizeof block); });
    if (n < 0) return failWith(errno);
    if (n == 0) return {};
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      text.clear();
      return fail(FileFault::accessError, tooLarge);
    }
    text.append(block, static_cast<std::size_t>(n));
  }
}

FileResult checkOptionOutput(const std::string& path, const char* what, OutputKind kind) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    // Made when it is opened, in a folder that must be there.
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (errno == ENOENT && ::stat(folder.c_str(), &st) != 0 && errno == ENOENT)
      return refused(FileFault::fileNotFound, "cannot write", what, path, "its folder does not exist");
    return {};
  }
  std::string why;
  if (S_ISDIR(st.st_mode)) why = reasonOf(EISDIR);
  else if (kind == OutputKind::regularOnly && !S_ISREG(st.st_mode)) why = "it is not a regular file";
  if (why.empty()) return {};
  return refused(FileFault::accessError, "cannot write", what, path, why);
}

FileResult openOptionOutputFd(const std::string& path, const char* what, OutputKind kind,
                              UniqueFd& fd) {
  fd.reset();
  auto fail = [&](FileFault fault, const std::string& why) {
    return refused(fault, "cannot write", what, path, why);
  };
  // Looked at before it is opened, so that a file of the wrong kind is not
  // truncated first.
  FileResult kindResult = checkOptionOutput(path, what, kind);
  if (!kindResult.ok()) return kindResult;
  struct stat st{};
  UniqueFd owned(retryInterrupted([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  }));
  if (!owned.valid()) {
    int err = errno;
    if (err == ENOENT) return fail(FileFault::pathNotFound, "its folder does not exist");
    return fail(faultOf(err), reasonOf(err));
  }
  std::string problem;
  FileFault fault = FileFault::accessError;
  if (::fstat(owned.get(), &st) != 0) {
    fault = faultOf(errno);
    problem = reasonOf(errno);
  } else {
    problem = outputKindProblem(owned.get(), st, kind);
  }
  // Written blocking from here on, as any output.
  int flags = ::fcntl(owned.get(), F_GETFL);
  if (problem.empty() && (flags < 0 || ::fcntl(owned.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    fault = faultOf(errno);
    problem = reasonOf(errno);
  }
  if (!problem.empty()) return fail(fault, problem);
  fd = std::move(owned);
  return {};
}

FileResult openOptionOutput(const std::string& path, const char* what, OutputKind kind,
                            std::FILE*& file) {
  file = nullptr;
  UniqueFd fd;
  FileResult r = openOptionOutputFd(path, what, kind, fd);
  if (!r.ok()) return r;
  file = ::fdopen(fd.get(), "w");
  if (!file) return refused(faultOf(errno), "cannot write", what, path, reasonOf(errno));
  fd.release();  // the stream has it now
  return {};
}

bool sameRegularFile(const std::string& path, const std::string& input) {
  struct stat a{}, b{};
  if (path.empty() || input.empty() || ::stat(path.c_str(), &a) != 0 || ::stat(input.c_str(), &b) != 0)
    return false;
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string folderReadProblem(const std::string& path) {
  return ::access(path.c_str(), R_OK | X_OK) == 0 ? std::string() : std::strerror(errno);
}

std::string scriptKindProblem(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return reasonOf(errno);
  if (S_ISDIR(st.st_mode)) return reasonOf(EISDIR);
  // A device is read as a stream: its lines are bounded as a pipe's are.
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {};
  return "it is not a regular file, a pipe or a device";
}
