#include "os/files/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <algorithm>
#include <utility>

#include "os/syscall.h"

namespace {

ReplaceError failedAt(ReplaceStep step, int err) { return {step, err}; }

// The names of new files: ".NAME.rpg-PID-" and six characters. The process
// number tells a file that a running program is still writing from one that
// a killed program left behind.
std::string temporaryPrefix(const std::string& base) { return "." + base + ".rpg-"; }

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

// The folder itself, opened for what needs more than a way into it (its
// listing, its flush); a folder that may not be read gives none, as before.
UniqueFd readableFolder(int folder) {
  return UniqueFd(retryInterrupted(
      [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
}

// Removes the new files of base that programs now ended left in folder.
// Only files of this program's naming, owned by this user, of a process
// that no longer runs; never this process's own.
void removeStaleTemporaries(int folder, const std::string& base) {
  UniqueFd listing = readableFolder(folder);
  DIR* d = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
  if (!d) return;
  listing.release();  // the DIR owns it now
  const long self = ::getpid();
  while (dirent* e = ::readdir(d)) {
    std::string entry = e->d_name;
    long pid = temporaryOwner(entry, base);
    if (pid <= 0 || pid == self) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st{};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    ::unlinkat(folder, entry.c_str(), 0);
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

std::string temporaryName(const std::string& base) {
  return temporaryPrefix(base) + std::to_string(::getpid()) + "-" + uniqueSuffix();
}

// A new file of its own name in folder, for writing; -1 with errno.
int createNew(int folder, const std::string& name) {
  return retryInterrupted([&] {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
}

}  // namespace

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      name_(std::exchange(other.name_, {})),
      newName_(std::exchange(other.newName_, {})),
      syncFolder_(other.syncFolder_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    abandon();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    name_ = std::exchange(other.name_, {});
    newName_ = std::exchange(other.newName_, {});
    syncFolder_ = other.syncFolder_;
  }
  return *this;
}

ReplaceError FileReplacement::begin(const std::string& path, const ReplaceOptions& options) {
  abandon();
  std::size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // Only a way into the folder: making a file there needs no more.
  UniqueFd dir(retryInterrupted(
      [&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!dir.valid()) return failedAt(ReplaceStep::create, errno);
  return start(std::move(dir), path.substr(slash + 1), options);
}

ReplaceError FileReplacement::begin(int folder, const std::string& name,
                                    const ReplaceOptions& options) {
  abandon();
  UniqueFd dir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) return failedAt(ReplaceStep::create, errno);
  return start(std::move(dir), name, options);
}

ReplaceError FileReplacement::start(UniqueFd folder, const std::string& name,
                                    const ReplaceOptions& options) {
  UniqueFd file;
  std::string named = options.newName;
  if (!named.empty()) {
    ::unlinkat(folder.get(), named.c_str(), 0);
    file.reset(createNew(folder.get(), named));
  } else {
    removeStaleTemporaries(folder.get(), name);
    if (canLinkUnnamed())
      file.reset(retryInterrupted([&] {
        return ::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
      }));
    // No file without a name here: a named one, found by the next run if
    // this one is killed.
    while (!file.valid()) {
      named = temporaryName(name);
      file.reset(createNew(folder.get(), named));
      if (!file.valid() && errno != EEXIST) break;
    }
  }
  if (!file.valid()) return failedAt(ReplaceStep::create, errno);
  folder_ = std::move(folder);
  file_ = std::move(file);
  name_ = name;
  newName_ = std::move(named);
  syncFolder_ = options.syncFolder;
  if (::fchmod(file_.get(), static_cast<mode_t>(options.mode)) != 0 && options.modeMatters) {
    int err = errno;
    abandon();
    return failedAt(ReplaceStep::mode, err);
  }
  return {};
}

ReplaceError FileReplacement::write(const void* data, std::size_t count) {
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = retryInterrupted([&] { return ::write(file_.get(), bytes, count); });
    if (n < 0) {
      int err = errno;
      abandon();
      return failedAt(ReplaceStep::write, err);
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return {};
}

ReplaceError FileReplacement::commit(struct stat* made) {
  auto failing = [&](ReplaceStep step) {
    int err = errno;
    abandon();
    return failedAt(step, err);
  };
  if (::fsync(file_.get()) != 0) return failing(ReplaceStep::write);
  if (newName_.empty()) {
    // Given a name only now, so that a kill before this leaves nothing.
    std::string fdPath = "/proc/self/fd/" + std::to_string(file_.get());
    for (;;) {
      std::string name = temporaryName(name_);
      if (::linkat(AT_FDCWD, fdPath.c_str(), folder_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        newName_ = std::move(name);
        break;
      }
      if (errno != EEXIST) return failing(ReplaceStep::name);
    }
  }
  if (made && ::fstat(file_.get(), made) != 0) return failing(ReplaceStep::write);
  if (!file_.close()) return failing(ReplaceStep::write);
  if (::renameat(folder_.get(), newName_.c_str(), folder_.get(), name_.c_str()) != 0)
    return failing(ReplaceStep::rename);
  newName_.clear();
  // The new name must reach the disk too, or a power cut may undo it.
  if (syncFolder_) {
    UniqueFd dir = readableFolder(folder_.get());
    if (dir.valid()) ::fsync(dir.get());
  }
  folder_.reset();
  name_.clear();
  return {};
}

void FileReplacement::abandon() {
  file_.reset();
  if (!newName_.empty() && folder_.valid()) ::unlinkat(folder_.get(), newName_.c_str(), 0);
  folder_.reset();
  name_.clear();
  newName_.clear();
}

namespace {

std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// One flush of everything written to the file system folder lies on.
int flushFileSystem(int folder) {
#if defined(__EMSCRIPTEN__)
  (void)folder;  // the page's files live in memory; its storage keeps them itself
  return 0;
#else
  return ::syncfs(folder);
#endif
}

void flushFolder(const std::string& folder) {
  UniqueFd dir(retryInterrupted(
      [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

ReplaceError ReplacementBatch::add(const std::string& path, const std::string& newName,
                                   const void* data, std::size_t count, unsigned mode,
                                   struct stat* made) {
  const std::string folder = folderOf(path);
  const std::string temp = joined(folder, newName);
  ::unlink(temp.c_str());
  UniqueFd file(retryInterrupted([&] {
    return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }));
  if (!file.valid()) return failedAt(ReplaceStep::create, errno);
  auto failing = [&](ReplaceStep step) {
    int err = errno;
    file.reset();
    ::unlink(temp.c_str());
    return failedAt(step, err);
  };
  const char* bytes = static_cast<const char*>(data);
  while (count > 0) {
    ssize_t n = retryInterrupted([&] { return ::write(file.get(), bytes, count); });
    if (n < 0) return failing(ReplaceStep::write);
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  ::fchmod(file.get(), static_cast<mode_t>(mode));
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return failing(ReplaceStep::write);
  if (!file.close()) return failing(ReplaceStep::write);
  if (made) *made = st;
  const auto device = static_cast<unsigned long>(st.st_dev);
  if (std::none_of(devices_.begin(), devices_.end(), [&](const auto& d) { return d.first == device; }))
    devices_.push_back({device, folder});
  pending_.push_back({folder, newName, nameOf(path)});
  return {};
}

ReplaceError ReplacementBatch::commit() {
  failedPath_.clear();
  // Every new file's data on the disk before any takes a place.
  for (const auto& entry : devices_) {
    // A name of its own: a lambda may not take a structured binding (clang 14).
    const std::string& folder = entry.second;
    UniqueFd any(retryInterrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!any.valid() || flushFileSystem(any.get()) != 0) {
      int err = errno;
      failedPath_ = folder;
      abandon();
      return failedAt(ReplaceStep::write, err);
    }
  }
  devices_.clear();
  std::vector<std::string> renamedIn;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Pending& p = pending_[i];
    if (::rename(joined(p.folder, p.newName).c_str(), joined(p.folder, p.name).c_str()) != 0) {
      int err = errno;
      failedPath_ = joined(p.folder, p.name);
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
      abandon();
      for (const auto& folder : renamedIn) flushFolder(folder);
      return failedAt(ReplaceStep::rename, err);
    }
    if (std::find(renamedIn.begin(), renamedIn.end(), p.folder) == renamedIn.end())
      renamedIn.push_back(p.folder);
  }
  pending_.clear();
  // The new names must reach the disk too, or a power cut may undo them.
  for (const auto& folder : renamedIn) flushFolder(folder);
  return {};
}

void ReplacementBatch::abandon() {
  for (const auto& p : pending_) ::unlink(joined(p.folder, p.newName).c_str());
  pending_.clear();
  devices_.clear();
}
