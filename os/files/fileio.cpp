#include "os/files/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "os/files/gamefiles.h"
#include "os/syscall.h"
#include "os/files/usergame.h"

namespace {

const char* const pathReason =
    "a folder on the way does not exist, or the name leaves the game directory";

FileResult failed(FileFault fault, std::string reason) { return {fault, std::move(reason)}; }

ReplacementKeeper keeper = nullptr;
FileResult failedWith(FileFault fault, int err) { return {fault, std::strerror(err)}; }

// How the operating system's refusal of an open reads to the user.
FileFault openFault(int err, bool creating) {
  switch (err) {
    case ENOENT: return creating ? FileFault::pathNotFound : FileFault::fileNotFound;
    case ENOTDIR: return FileFault::pathNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return FileFault::permissionDenied;
    case EMFILE:
    case ENFILE:
    case ENOSPC:  // no room for a new directory entry
    case EDQUOT: return FileFault::tooManyFiles;
    default: return FileFault::accessError;
  }
}

// Reading knows fewer refusals: what is not a missing folder, a refused
// access or a lack of handles counts as a missing file.
FileFault readOpenFault(int err) {
  FileFault fault = openFault(err, false);
  return fault == FileFault::accessError ? FileFault::fileNotFound : fault;
}

FileFault writeFault(int err) {
  return (err == ENOSPC || err == EDQUOT || err == EFBIG) ? FileFault::diskFull
                                                          : FileFault::accessError;
}

// Regular files only: a folder, a pipe or a device as a game file would fail
// later or block forever. Opened without blocking, the file reads normally
// from here on.
FileResult checkRegular(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return failedWith(FileFault::accessError, errno);
  if (S_ISDIR(st.st_mode)) return failedWith(FileFault::accessError, EISDIR);
  if (!S_ISREG(st.st_mode)) return failed(FileFault::accessError, "not a regular file");
  // O_NONBLOCK kept the open of a FIFO from waiting; to a regular file it
  // means nothing, so it stays.
  return {};
}

int openHost(const std::string& hostPath, int flags, mode_t mode = 0) {
  return retryInterrupted([&] { return ::open(hostPath.c_str(), flags | O_CLOEXEC, mode); });
}

bool writeAll(int fd, const char* data, std::size_t count, int& err) {
  while (count > 0) {
    ssize_t n = retryInterrupted([&] { return ::write(fd, data, count); });
    if (n < 0) {
      err = errno;
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The names of new files: ".NAME.rpg-PID-" and six characters. The process
// number tells a file that a running program is still writing from one that
// a killed program left behind.
std::string temporaryPrefix(const std::string& base) { return "." + base + ".rpg-"; }

std::string temporaryName(const std::string& folder, const std::string& base) {
  return folder + "/" + temporaryPrefix(base) + std::to_string(::getpid()) + "-XXXXXX";
}

// The number of the program that made a new file of base, or 0 when the
// entry is not one.
long temporaryOwner(const std::string& entry, const std::string& base) {
  std::string prefix = temporaryPrefix(base);
  if (entry.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t i = prefix.size(), digits = 0;
  long pid = 0;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9' && digits < 10; ++i, ++digits)
    pid = pid * 10 + (entry[i] - '0');
  if (digits == 0 || i + 7 != entry.size() || entry[i] != '-') return 0;
  return pid;
}

// Removes the new files of base that programs now ended left in folder.
// Only files of this program's naming, owned by this user, of a process
// that no longer runs; never this process's own.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const long self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    long pid = temporaryOwner(entry, base);
    if (pid <= 0 || pid == self) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::string path = folder + "/" + entry;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
      continue;
    ::unlink(path.c_str());
  }
  ::closedir(d);
}

// A file with no name can be linked in through /proc only.
bool canLinkUnnamed() {
  static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
  return procMounted;
}

// Six characters for a new name, different at every call.
std::string uniqueSuffix() {
  static unsigned long counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  unsigned long v = static_cast<unsigned long>(now.tv_nsec) * 2654435761u + ++counter * 40503u;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s(6, 'a');
  for (char& c : s) {
    c = letters[v % 62];
    v /= 62;
  }
  return s;
}

}  // namespace

FileResult GameFile::read(void* into, std::size_t count, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(into);
  while (got < count) {
    ssize_t n = retryInterrupted([&] { return ::read(fd_.get(), bytes + got, count - got); });
    if (n < 0) return failedWith(FileFault::accessError, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

FileResult GameFile::readAt(uint64_t offset, void* into, std::size_t count, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<char*>(into);
  while (got < count) {
    ssize_t n = retryInterrupted([&] {
      return ::pread(fd_.get(), bytes + got, count - got, static_cast<off_t>(offset + got));
    });
    if (n < 0) return failedWith(FileFault::accessError, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

// The name as written, opened at once for reading: no lookup for the usual
// file, whose name has the case it is written in; -1 when it does not open,
// and the lookup then decides, with its own errors. Nothing is ever written
// through a file opened for bytes, so an existing one is read as well.
int openExact(const std::string& dosName) {
  std::string exact;
  if (!exactGamePath(dosName, exact)) return -1;
  return openHost(exact, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

// An opened game file is kept only when it is a regular one; anything else
// is closed again and reported.
FileResult keepIfRegular(int fd, UniqueFd& kept) {
  UniqueFd opened(fd);
  FileResult regular = checkRegular(fd);
  if (regular.ok()) kept = std::move(opened);
  return regular;
}

}  // namespace

FileResult openGameFileForReading(const std::string& dosName, GameFile& file) {
  file.close();
  if (int fd = openExact(dosName); fd >= 0) return keepIfRegular(fd, file.fd_);
  ResolvedPath r = resolveGameFile(dosName);
  if (r.status == PathStatus::pathNotFound) return failed(FileFault::pathNotFound, pathReason);
  if (r.status == PathStatus::missing) return failedWith(FileFault::fileNotFound, ENOENT);
  int fd = openHost(r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    return failedWith(readOpenFault(err), err);
  }
  return keepIfRegular(fd, file.fd_);
}

FileResult openGameFileForBytes(const std::string& dosName, GameFile& file) {
  file.close();
  if (int fd = openExact(dosName); fd >= 0) return keepIfRegular(fd, file.fd_);
  ResolvedPath r = resolveGameFile(dosName);
  if (r.status == PathStatus::pathNotFound) return failed(FileFault::pathNotFound, pathReason);
  int fd = openHost(r.hostPath, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS) && r.status == PathStatus::found)
    fd = openHost(r.hostPath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    return failedWith(openFault(err, r.status == PathStatus::missing), err);
  }
  return keepIfRegular(fd, file.fd_);
}

FileResult readGameFile(const std::string& dosName, std::string& bytes, std::size_t limit) {
  bytes.clear();
  GameFile file;
  FileResult r = openGameFileForReading(dosName, file);
  if (!r.ok()) return r;
  char block[4096];
  while (bytes.size() < limit) {
    std::size_t got = 0;
    r = file.read(block, std::min(sizeof block, limit - bytes.size()), got);
    if (!r.ok()) return r;
    if (got == 0) break;
    bytes.append(block, got);
  }
  return {};
}

Replacement::Replacement(Replacement&& other) noexcept
    : fd_(std::move(other.fd_)),
      hostPath_(std::move(other.hostPath_)),
      tempPath_(std::move(other.tempPath_)) {
  other.hostPath_.clear();
  other.tempPath_.clear();
}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    fd_ = std::move(other.fd_);
    hostPath_ = std::exchange(other.hostPath_, {});
    tempPath_ = std::exchange(other.tempPath_, {});
  }
  return *this;
}

FileResult Replacement::begin(const std::string& dosName) {
  abandon();
  ResolvedPath r = resolveGameFile(dosName);
  if (r.status == PathStatus::pathNotFound) return failed(FileFault::pathNotFound, pathReason);
  std::string host = r.hostPath;
  mode_t mode = 0;
  if (r.status == PathStatus::found) {
    // Through a link, the file it names is the one to replace; but in a
    // player's mirror of a game the link itself is replaced, and the
    // original it names is never written.
    struct stat link{};
    const bool mirrorLink = ::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode) &&
                            isUserGameDirectory(gameDirectory());
    if (!mirrorLink) {
      if (char* real = ::realpath(host.c_str(), nullptr)) {
        host = real;
        std::free(real);
      }
    }
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return failedWith(FileFault::accessError, EISDIR);
      if (!S_ISREG(st.st_mode)) return failed(FileFault::accessError, "not a regular file");
      if (!mirrorLink && ::access(host.c_str(), W_OK) != 0)
        return failedWith(FileFault::permissionDenied, errno);
      mode = (st.st_mode & 07777) | (mirrorLink ? S_IWUSR : 0);
    }
  }
  if (mode == 0) {
#if defined(__EMSCRIPTEN__)
    // The page's file system has no umask (its stand-in reports 0777).
    mode = 0666;
#else
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
#endif
  }
  std::string folder = folderOf(host), base = baseOf(host);
  removeStaleTemporaries(folder, base);
  int fd = -1;
  std::string named;
  if (canLinkUnnamed()) fd = openHost(folder, O_TMPFILE | O_WRONLY, mode);
  if (fd < 0) {
    // No file without a name here: a named one, found by the next run if
    // this one is killed.
    named = temporaryName(folder, base);
    fd = ::mkostemp(named.data(), O_CLOEXEC);
    if (fd < 0) {
      int err = errno;
      return failedWith(openFault(err, true), err);
    }
  }
  ::fchmod(fd, mode);
  fd_.reset(fd);
  hostPath_ = std::move(host);
  tempPath_ = std::move(named);
  return {};
}

FileResult Replacement::write(const char* data, std::size_t count) {
  int err = 0;
  if (writeAll(fd_.get(), data, count, err)) return {};
  abandon();
  return failedWith(writeFault(err), err);
}

FileResult Replacement::commit() {
  if (::fsync(fd_.get()) != 0) {
    int err = errno;
    abandon();
    return failedWith(writeFault(err), err);
  }
  if (tempPath_.empty()) {
    // Given a name only now, so that a kill before this leaves nothing.
    std::string fdPath = "/proc/self/fd/" + std::to_string(fd_.get());
    std::string folder = folderOf(hostPath_), base = baseOf(hostPath_);
    for (;;) {
      std::string name = temporaryName(folder, base);
      name.replace(name.size() - 6, 6, uniqueSuffix());
      if (::linkat(AT_FDCWD, fdPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        tempPath_ = std::move(name);
        break;
      }
      if (errno == EEXIST) continue;
      int err = errno;
      abandon();
      return failedWith(openFault(err, true), err);
    }
  }
  if (!fd_.close()) {
    int err = errno;
    abandon();
    return failedWith(writeFault(err), err);
  }
  if (::rename(tempPath_.c_str(), hostPath_.c_str()) != 0) {
    int err = errno;
    abandon();
    return failedWith(openFault(err, true), err);
  }
  // The new name must reach the disk too, or a power cut may undo it.
  UniqueFd dir(openHost(folderOf(hostPath_), O_RDONLY | O_DIRECTORY));
  if (dir.valid()) ::fsync(dir.get());
  std::string placed = std::exchange(hostPath_, {});
  tempPath_.clear();
  std::string why;
  if (keeper && !keeper(placed, why)) return failed(FileFault::diskFull, why);
  return {};
}

void setReplacementKeeper(ReplacementKeeper k) { keeper = k; }

void Replacement::abandon() {
  fd_.reset();
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  hostPath_.clear();
  tempPath_.clear();
}

FileResult replaceGameFile(const std::string& dosName, const std::string& bytes) {
  Replacement r;
  FileResult result = r.begin(dosName);
  if (result.ok()) result = r.write(bytes.data(), bytes.size());
  if (result.ok()) result = r.commit();
  return result;
}

bool isHostFolder(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isHostProgram(const std::string& hostPath) {
  struct stat st{};
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(hostPath.c_str(), X_OK) == 0;
}
