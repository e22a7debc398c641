#include "os/files/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/files/gamefiles.h"
#include "os/files/replace.h"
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

// The path with every link resolved; empty when it leads nowhere.
std::string realPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string resolved = real;
  std::free(real);
  return resolved;
}

mode_t currentUmask() {
#if defined(__EMSCRIPTEN__)
  return 0;  // the page's file system has no umask (its stand-in reports 0777)
#else
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
#endif
}

// Whether a resolved path lies in the game directory (itself included).
bool insideGame(const std::string& resolved) {
  const std::string game = realPath(gameDirectory());
  if (resolved.empty() || game.empty()) return false;
  return resolved == game || game == "/" ||
         resolved.compare(0, game.size() + 1, game + "/") == 0;
}

// Whether the folder a file of the game is written in lies in the game
// directory: nothing the game writes goes through a link out of it.
bool writableFolder(const std::string& hostPath) {
  return insideGame(realPath(hostPath.substr(0, hostPath.rfind('/'))));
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
  // Created only as a file of its own in the game's folders: never at the
  // end of a link, never through a folder linked out of the game.
  const bool creating = r.status == PathStatus::missing;
  if (creating && !writableFolder(r.hostPath)) return failed(FileFault::pathNotFound, pathReason);
  int fd = openHost(r.hostPath, O_RDWR | O_NONBLOCK | O_NOCTTY | (creating ? O_CREAT | O_NOFOLLOW : 0),
                    0666);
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

namespace {

// How a failed step of a replacement reads to the user.
FileResult replaceFailed(const ReplaceError& e) {
  switch (e.step) {
    case ReplaceStep::none: return {};
    case ReplaceStep::write:
    case ReplaceStep::mode: return failedWith(writeFault(e.err), e.err);
    case ReplaceStep::create:
    case ReplaceStep::name:
    case ReplaceStep::rename: return failedWith(openFault(e.err, true), e.err);
  }
  return failedWith(FileFault::accessError, e.err);
}

}  // namespace

FileResult Replacement::begin(const std::string& dosName) {
  abandon();
  ResolvedPath r = resolveGameFile(dosName);
  if (r.status == PathStatus::pathNotFound) return failed(FileFault::pathNotFound, pathReason);
  std::string host = r.hostPath;
  mode_t mode = 0;
  // Nothing is written through a link out of the game directory.
  if (!writableFolder(host)) return failed(FileFault::pathNotFound, pathReason);
  if (r.status == PathStatus::found) {
    // Through a link to a file of the game, the file it names is the one
    // to replace; a link out of the game, and every link in a player's
    // mirror of a game, is replaced itself, and what it names is never
    // written.
    struct stat link{};
    bool replaceLink = false;
    if (::lstat(host.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      std::string target = realPath(host);
      replaceLink = !insideGame(target) || isUserGameDirectory(gameDirectory());
      if (!replaceLink) host = std::move(target);
    }
    struct stat st{};
    if (::stat(host.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return failedWith(FileFault::accessError, EISDIR);
      if (!S_ISREG(st.st_mode) && !replaceLink)
        return failed(FileFault::accessError, "not a regular file");
      if (!replaceLink && ::access(host.c_str(), W_OK) != 0)
        return failedWith(FileFault::permissionDenied, errno);
      mode = st.st_mode & 07777;
      // A file of the player's own from what the link named: theirs to
      // write again, and in a mirror never everyone's.
      if (replaceLink) mode = (mode & 0777) | S_IWUSR;
      if (replaceLink || isUserGameDirectory(gameDirectory())) mode &= ~currentUmask() & ~S_IWOTH;
    }
  }
  if (mode == 0) mode = 0666 & ~currentUmask();
  ReplaceOptions options;
  options.mode = mode;
  FileResult begun = replaceFailed(file_.begin(host, options));
  if (begun.ok()) hostPath_ = std::move(host);
  return begun;
}

FileResult Replacement::write(const char* data, std::size_t count) {
  FileResult written = replaceFailed(file_.write(data, count));
  if (!written.ok()) abandon();
  return written;
}

FileResult Replacement::commit() {
  FileResult placed = replaceFailed(file_.commit());
  std::string path = std::exchange(hostPath_, {});
  if (!placed.ok()) return placed;
  std::string why;
  if (keeper && !keeper(path, why)) return failed(FileFault::diskFull, why);
  return {};
}

void setReplacementKeeper(ReplacementKeeper k) { keeper = k; }

void Replacement::abandon() {
  file_.abandon();
  hostPath_.clear();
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
