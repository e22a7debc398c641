#include "tools/rpgtool/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "os/fd.h"
#include "os/files/replace.h"
#include "os/syscall.h"
#include "tools/rpgtool/formats.h"
#include "tools/rpgtool/tiledmap.h"

namespace fs = std::filesystem;

namespace rpgtool {

namespace {

std::string systemReason() { return std::strerror(errno); }

const char linkRefused[] = "a symbolic link: refused, nothing is read or written through one";

std::string tooLarge(off_t size) {
  return std::to_string(size) + " bytes, more than the " + std::to_string(largestTreeFile) +
         " rpgtool reads of a file: refused, nothing is read";
}

void writeAll(const std::string& path, int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retryInterrupted([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n <= 0) fail(path, "cannot write: " + systemReason());
    done += static_cast<std::size_t>(n);
  }
}

// The rest of the open file fd, of which at most most bytes are taken;
// more fail as a file that grew while it was read.
Bytes readAll(const std::string& path, int fd, std::size_t most, uint64_t expected) {
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min<uint64_t>(expected, most)));
  uint8_t buffer[65536];
  while (true) {
    ssize_t n = retryInterrupted([&] { return ::read(fd, buffer, sizeof buffer); });
    if (n < 0) fail(path, "cannot read: " + systemReason());
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > most - out.size()) fail(path, "changed while it was read: it grew");
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

// The parts of a name below a root: "a/b/c" -> a, b, c.
std::vector<std::string> partsOf(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t next = std::min(name.find('/', at), name.size());
    parts.push_back(name.substr(at, next - at));
    at = next + 1;
  }
  return parts;
}

// The folder name below the open folder dir, entered without following a
// link; made when missing and make is set. shown names it in messages.
UniqueFd enterFolder(int dir, const std::string& name, const std::string& shown, bool make) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = retryInterrupted([&] { return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd >= 0) return UniqueFd(fd);
    int err = errno;
    struct stat st {};
    bool exists = ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(st.st_mode)) fail(shown, linkRefused);
    if (exists) fail(shown, "cannot make the folder: a file of that name is in the way");
    if (err != ENOENT || !make) fail(shown, "cannot open the folder: " + std::string(std::strerror(err)));
    if (::mkdirat(dir, name.c_str(), 0755) != 0 && errno != EEXIST)
      fail(shown, "cannot make the folder: " + systemReason());
  }
  fail(shown, "cannot make the folder: it keeps changing");
}

// The folder of a name below root (the folders on the way entered, or made
// when make is set), without following a link anywhere below root.
UniqueFd folderOf(int root, const std::string& rootShown, const std::vector<std::string>& parts,
                    std::size_t count, bool make) {
  UniqueFd dir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!dir.valid()) fail(rootShown, "cannot open: " + systemReason());
  std::string shown = rootShown;
  for (std::size_t i = 0; i < count; ++i) {
    shown += "/" + parts[i];
    dir = enterFolder(dir.get(), parts[i], shown, make);
  }
  return dir;
}

UniqueFd openRoot(const std::string& root) {
  // The root itself is named by the user and may be reached through links.
  UniqueFd d(retryInterrupted([&] { return ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!d.valid()) fail(root, errno == ENOENT ? "missing" : errno == ENOTDIR ? "not a folder" : "cannot open: " + systemReason());
  return d;
}

// The names in the open folder dir, sorted; here names it in messages.
std::vector<std::string> namesIn(int dir, const std::string& here) {
  UniqueFd listing(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  DIR* d = listing.valid() ? ::fdopendir(listing.get()) : nullptr;
  if (!d) fail(here, "cannot list: " + systemReason());
  listing.release();  // the DIR owns it now
  // The copy shares its place with dir: from the start, whoever listed it before.
  ::rewinddir(d);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  int listErr = errno;
  ::closedir(d);
  if (listErr) fail(here, "cannot list: " + std::string(std::strerror(listErr)));
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry below the open root, read into tree; nothing below the root
// is followed when it is a link. Folders wait on a list of their names, not
// on the stack nor on open descriptors, so that neither the depth nor the
// width of a tree runs out of either; each is entered again from the root
// when its turn comes.
void readFolders(int rootDir, const std::string& root, Tree& tree) {
  std::vector<std::string> waiting = {""};
  while (!waiting.empty()) {
    std::string rel = std::move(waiting.back());
    waiting.pop_back();
    std::vector<std::string> parts = rel.empty() ? std::vector<std::string>{} : partsOf(rel);
    std::string here = rel.empty() ? root : root + "/" + rel;
    UniqueFd dir = folderOf(rootDir, root, parts, parts.size(), false);
    for (const std::string& n : namesIn(dir.get(), here)) {
      std::string name = rel.empty() ? n : rel + "/" + n;
      std::string path = root + "/" + name;
      struct stat st {};
      if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) fail(path, "cannot read: " + systemReason());
      if (S_ISLNK(st.st_mode)) fail(path, linkRefused);
      if (S_ISDIR(st.st_mode)) {
        int depth = static_cast<int>(parts.size()) + 1;
        if (depth > deepestFolder)
          fail(path, std::to_string(depth) + " folders deep: refused, rpgtool reads folders at most " +
                         std::to_string(deepestFolder) + " deep");
        tree.folders.push_back(name);
        waiting.push_back(name);
      } else if (S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > largestTreeFile) fail(path, tooLarge(st.st_size));
        UniqueFd f(retryInterrupted([&] { return ::openat(dir.get(), n.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); }));
        if (!f.valid()) fail(path, errno == ELOOP ? linkRefused : "cannot open: " + systemReason());
        // What was opened is what was looked at: a file swapped since is refused.
        struct stat opened {};
        if (::fstat(f.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino)
          fail(path, "changed while it was read");
        Bytes bytes = readAll(path, f.get(), largestTreeFile, static_cast<uint64_t>(opened.st_size));
        tree.files.push_back({name, std::move(bytes), (opened.st_mode & S_IXUSR) != 0});
      } else {
        fail(path, std::string(whatIs(st.st_mode)) + ", neither a file nor a folder: refused");
      }
    }
  }
}

// What rpgtool makes is left to the user's umask, as any program's files.
mode_t userMask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}
mode_t fileMode(bool executable) { return (executable ? 0777 : 0666) & ~userMask(); }
mode_t folderMode() { return 0777 & ~userMask(); }

// The names of a run's new files and folders until they take their place:
// ".NAME.rpgtool-PID-" and six characters, so that runs side by side never
// meet, and a run killed is told from one still writing by its number.
const char temporaryTag[] = ".rpgtool-";

std::string temporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s = "." + name + temporaryTag + std::to_string(::getpid()) + "-";
  for (int i = 0; i < 6; ++i) s += letters[random() % 62];
  return s;
}

// The process that made a temporary entry, or 0 when the entry is none.
long temporaryOwner(const std::string& entry) {
  const std::size_t tag = std::strlen(temporaryTag);
  if (entry.size() < tag + 9 || entry[0] != '.' || entry[entry.size() - 7] != '-') return 0;
  std::size_t end = entry.size() - 7, start = end;
  while (start > 0 && end - start < 10 && entry[start - 1] >= '0' && entry[start - 1] <= '9') --start;
  if (start == end || start < tag + 1 || entry.compare(start - tag, tag, temporaryTag) != 0) return 0;
  return std::stol(entry.substr(start, end - start));
}

// Everything below and the folder name in the open folder dir; its depth
// is bounded by what rpgtool writes.
void removeFolderAt(int dir, const std::string& name, int depth = 0) {
  UniqueFd inside(retryInterrupted(
      [&] { return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
  if (inside.valid() && depth <= deepestFolder + 1) {
    std::vector<std::string> names;
    try {
      names = namesIn(inside.get(), name);
    } catch (const Failure&) {
    }
    for (const std::string& n : names)
      if (::unlinkat(inside.get(), n.c_str(), 0) != 0 && errno == EISDIR) removeFolderAt(inside.get(), n, depth + 1);
  }
  ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Removes from the open folder dir what runs of this user, now ended, left
// there: entries of the temporary naming whose process no longer runs.
void removeLeftovers(int dir) {
  std::vector<std::string> names;
  try {
    names = namesIn(dir, "");
  } catch (const Failure&) {
    return;
  }
  for (const std::string& n : names) {
    long pid = temporaryOwner(n);
    if (pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(dir, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (S_ISDIR(st.st_mode)) removeFolderAt(dir, n);
    else ::unlinkat(dir, n.c_str(), 0);
  }
}

// The same in every folder below the open root (not followed through a
// link, no deeper than rpgtool reads): a run killed while it wrote there
// left its temporaries beside the files it was replacing.
void removeLeftoversBelow(int root) {
  std::vector<std::pair<std::string, int>> waiting = {{"", 0}};
  while (!waiting.empty()) {
    auto [rel, depth] = waiting.back();
    waiting.pop_back();
    try {
      std::vector<std::string> parts = rel.empty() ? std::vector<std::string>{} : partsOf(rel);
      UniqueFd dir = folderOf(root, "", parts, parts.size(), false);
      removeLeftovers(dir.get());
      if (depth >= deepestFolder) continue;
      for (const std::string& n : namesIn(dir.get(), "")) {
        struct stat st {};
        if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
          waiting.push_back({rel.empty() ? n : rel + "/" + n, depth + 1});
      }
    } catch (const Failure&) {
      // A folder that cannot be entered holds nothing this run can clear.
    }
  }
}

// The folder name made in the open folder dir with its own mode, so that
// a run killed leaves it as it will stay, and writable by this run whatever
// the umask (a mode that is not comes at the end); false when it was there
// already.
bool makeFolder(int dir, const std::string& name, const std::string& shown) {
  if (::mkdirat(dir, name.c_str(), 0777) != 0) {
    if (errno == EEXIST) return false;
    fail(shown, "cannot make the folder: " + systemReason());
  }
  if ((folderMode() & S_IRWXU) != S_IRWXU && ::fchmodat(dir, name.c_str(), folderMode() | S_IRWXU, 0) != 0)
    fail(shown, "cannot make the folder: " + systemReason());
  return true;
}

// A new file in the open folder dir, written whole and flushed to the disk;
// fails, naming shown, when it cannot be, leaving nothing.
void writeNewFileAt(int dir, const std::string& name, const std::string& shown, const Bytes& bytes,
                    bool executable) {
  UniqueFd f(retryInterrupted([&] {
    return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode(executable));
  }));
  if (!f.valid()) fail(shown, "cannot create: " + systemReason());
  try {
    writeAll(shown, f.get(), bytes);
    if (::fsync(f.get()) != 0) fail(shown, "cannot write: " + systemReason());
    if (!f.close()) fail(shown, "cannot write: " + systemReason());
  } catch (const Failure&) {
    f.reset();
    ::unlinkat(dir, name.c_str(), 0);
    throw;
  }
}

// A new file beside name in the open folder dir, under a temporary name of
// its own, written whole and flushed; that name.
std::string writeTemporaryAt(int dir, const std::string& name, const std::string& shown, const Bytes& bytes,
                             bool executable) {
  for (;;) {
    std::string temporary = temporaryName(name);
    struct stat st {};
    if (::fstatat(dir, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    writeNewFileAt(dir, temporary, shown, bytes, executable);
    return temporary;
  }
}

// Before anything is written into an existing root: every folder and file
// of the tree that is there already must be what it is in the tree, and
// none a link.
void checkTargets(int root, const std::string& rootShown, const Tree& tree) {
  auto check = [&](const std::string& name, bool folder) {
    std::vector<std::string> parts = partsOf(name);
    int dir = root;
    UniqueFd held;
    std::string shown = rootShown;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      shown += "/" + parts[i];
      struct stat st {};
      if (::fstatat(dir, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;  // made new from here on
        fail(shown, "cannot read: " + systemReason());
      }
      if (S_ISLNK(st.st_mode)) fail(shown, linkRefused);
      bool last = i + 1 == parts.size();
      if (last && !folder) {
        if (!S_ISREG(st.st_mode)) fail(shown, "cannot replace: it is not a file");
        return;
      }
      if (!S_ISDIR(st.st_mode)) fail(shown, "cannot make the folder: a file of that name is in the way");
      if (!last) {
        held = enterFolder(dir, parts[i], shown, false);
        dir = held.get();
      }
    }
  };
  for (const auto& d : tree.folders) check(d, true);
  for (const auto& f : tree.files) check(f.name, false);
}

// Every folder of the tree with those on the way to its files, parents
// first.
std::vector<std::string> foldersOf(const Tree& tree) {
  std::set<std::string> all(tree.folders.begin(), tree.folders.end());
  for (const auto& f : tree.files)
    for (std::size_t slash = f.name.find('/'); slash != std::string::npos; slash = f.name.find('/', slash + 1))
      all.insert(f.name.substr(0, slash));
  for (const auto& d : tree.folders)
    for (std::size_t slash = d.find('/'); slash != std::string::npos; slash = d.find('/', slash + 1))
      all.insert(d.substr(0, slash));
  return {all.begin(), all.end()};  // "a" sorts before "a/b"
}

// The folders of the tree made below the open root where missing; those
// this run made, parents first.
std::vector<std::string> makeFolders(int root, const std::string& rootShown, const Tree& tree) {
  std::vector<std::string> made;
  for (const std::string& d : foldersOf(tree)) {
    std::vector<std::string> parts = partsOf(d);
    UniqueFd parent = folderOf(root, rootShown, parts, parts.size() - 1, false);
    std::string shown = rootShown + "/" + d;
    if (makeFolder(parent.get(), parts.back(), shown)) made.push_back(d);
    else enterFolder(parent.get(), parts.back(), shown, false);  // there, and no link
  }
  return made;
}

// The folders made given their own modes, deepest first, so that each is
// reached while its parent is still open to this run.
void setFolderModes(int root, const std::string& rootShown, const std::vector<std::string>& made) {
  for (auto d = made.rbegin(); d != made.rend(); ++d) {
    std::vector<std::string> parts = partsOf(*d);
    UniqueFd parent = folderOf(root, rootShown, parts, parts.size() - 1, false);
    if (::fchmodat(parent.get(), parts.back().c_str(), folderMode(), 0) != 0)
      fail(rootShown + "/" + *d, "cannot write: " + systemReason());
  }
}

void flushFolder(int root, const std::string& rootShown, const std::string& rel) {
  try {
    std::vector<std::string> parts = rel.empty() ? std::vector<std::string>{} : partsOf(rel);
    UniqueFd dir = folderOf(root, rootShown, parts, parts.size(), false);
    ::fsync(dir.get());
  } catch (const Failure&) {
  }
}

std::string folderPart(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "" : name.substr(0, slash);
}

// The tree written into the existing folder at the open root, all or
// nothing: every file is written beside its namesake under a name of its
// own and flushed to the disk, and only then do they take their places,
// one rename each. A failure before the renames takes back what this run
// made and leaves every old file as it was.
void writeInto(int root, const std::string& rootShown, const Tree& tree) {
  checkTargets(root, rootShown, tree);
  std::vector<std::string> made;
  struct Staged {
    const TreeFile* file;
    std::string temporary;
  };
  std::vector<Staged> staged;
  auto takeBack = [&](std::size_t from) {
    for (std::size_t i = from; i < staged.size(); ++i) {
      std::vector<std::string> parts = partsOf(staged[i].file->name);
      try {
        UniqueFd dir = folderOf(root, rootShown, parts, parts.size() - 1, false);
        ::unlinkat(dir.get(), staged[i].temporary.c_str(), 0);
      } catch (const Failure&) {
      }
    }
  };
  removeLeftoversBelow(root);
  try {
    made = makeFolders(root, rootShown, tree);
    for (const auto& f : tree.files) {
      std::vector<std::string> parts = partsOf(f.name);
      UniqueFd dir = folderOf(root, rootShown, parts, parts.size() - 1, false);
      std::string temporary = writeTemporaryAt(dir.get(), parts.back(), rootShown + "/" + f.name, f.bytes, f.executable);
      staged.push_back({&f, temporary});
    }
  } catch (const Failure& e) {
    takeBack(0);
    for (auto d = made.rbegin(); d != made.rend(); ++d) {
      std::vector<std::string> parts = partsOf(*d);
      try {
        UniqueFd parent = folderOf(root, rootShown, parts, parts.size() - 1, false);
        ::unlinkat(parent.get(), parts.back().c_str(), AT_REMOVEDIR);
      } catch (const Failure&) {
      }
    }
    throw Failure{e.message + " (nothing in " + rootShown + " was changed)", e.status};
  }
  std::set<std::string> renamedIn;
  for (const auto& d : made) renamedIn.insert(folderPart(d));
  for (std::size_t i = 0; i < staged.size(); ++i) {
    const std::string& name = staged[i].file->name;
    std::vector<std::string> parts = partsOf(name);
    int err = 0;
    try {
      UniqueFd dir = folderOf(root, rootShown, parts, parts.size() - 1, false);
      if (::renameat(dir.get(), staged[i].temporary.c_str(), dir.get(), parts.back().c_str()) != 0) err = errno;
    } catch (const Failure&) {
      err = errno ? errno : EIO;
    }
    if (err) {
      takeBack(i);
      for (const auto& r : renamedIn) flushFolder(root, rootShown, r);
      fail(rootShown + "/" + name, "cannot replace: " + std::string(std::strerror(err)) + " (" +
                                       (i ? std::to_string(i) + " of the " + std::to_string(staged.size()) +
                                                " files were replaced before it, the rest were not)"
                                          : "nothing in " + rootShown + " was changed)"));
    }
    renamedIn.insert(folderPart(name));
  }
  setFolderModes(root, rootShown, made);
  // The new names must reach the disk too, or a power cut may undo them.
  for (const auto& r : renamedIn) flushFolder(root, rootShown, r);
}

// The tree written as the new folder root: made beside it under a name of
// its own, renamed into place at the end. False, with nothing written, when
// a folder of that name appeared meanwhile.
bool writeAsNewFolder(const std::string& root, const Tree& tree) {
  std::error_code ec;
  fs::path target = fs::absolute(root, ec);
  fs::path parent = target.parent_path();
  if (!fs::is_directory(parent, ec)) fail(root, "its folder " + parent.string() + " does not exist");
  UniqueFd above(retryInterrupted([&] { return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!above.valid()) fail(root, "cannot open its folder: " + systemReason());
  removeLeftovers(above.get());
  const std::string name = target.filename().string();
  std::string temporary;
  do temporary = temporaryName(name);
  while (!makeFolder(above.get(), temporary, root));
  try {
    UniqueFd top = enterFolder(above.get(), temporary, root, false);
    std::vector<std::string> made = makeFolders(top.get(), root, tree);
    for (const auto& f : tree.files) {
      std::vector<std::string> parts = partsOf(f.name);
      UniqueFd dir = folderOf(top.get(), root, parts, parts.size() - 1, false);
      writeNewFileAt(dir.get(), parts.back(), root + "/" + f.name, f.bytes, f.executable);
    }
    setFolderModes(top.get(), root, made);
    for (const auto& d : made) flushFolder(top.get(), root, d);
    if (::fchmod(top.get(), folderMode()) != 0 || ::fsync(top.get()) != 0)
      fail(root, "cannot write: " + systemReason());
    // Never over a folder someone made meanwhile, empty or not.
    if (::renameat2(above.get(), temporary.c_str(), above.get(), name.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EEXIST) fail(root, "cannot move into place: " + systemReason());
      removeFolderAt(above.get(), temporary);
      return false;
    }
    ::fsync(above.get());
    return true;
  } catch (const Failure&) {
    removeFolderAt(above.get(), temporary);
    throw;
  }
}

// What root is: 0 missing, 1 an empty folder, 2 a folder that holds
// something; anything else refused.
int targetState(const std::string& root) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return 0;
    fail(root, "cannot open: " + systemReason());
  }
  if (!S_ISDIR(st.st_mode)) fail(root, std::string(whatIs(st.st_mode)) + ", not a folder: refused");
  UniqueFd dir = openRoot(root);
  return namesIn(dir.get(), root).empty() ? 1 : 2;
}

bool endsWithLower(const std::string& name, const std::string& suffix) {
  std::string n = lower(name);
  return n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

const char* whatIs(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFREG: return "a regular file";
    case S_IFDIR: return "a folder";
    case S_IFLNK: return "a symbolic link";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
  }
  return "neither a file nor a folder";
}

FilePrefix readFilePrefix(const std::string& path, std::size_t most, const char* largest) {
  // Looked at before it is opened, so that no device is ever opened, and
  // opened without waiting, so that a FIFO put in its place since is not
  // waited on either; then what was opened is looked at.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail(path, errno == ENOENT ? "missing" : "cannot open: " + systemReason());
  auto refuse = [&](const struct stat& s) {
    if (!S_ISREG(s.st_mode)) fail(path, std::string(whatIs(s.st_mode)) + ", not a regular file: refused, nothing is read");
    if (largest && static_cast<uint64_t>(s.st_size) > most)
      fail(path, std::to_string(s.st_size) + " bytes, more than " + largest + " can be (" + std::to_string(most) +
                     "): refused, nothing is read");
  };
  refuse(st);
  UniqueFd f(retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
  if (!f.valid()) fail(path, errno == ENOENT ? "missing" : "cannot open: " + systemReason());
  if (::fstat(f.get(), &st) != 0) fail(path, "cannot read: " + systemReason());
  refuse(st);
  FilePrefix out;
  out.size = static_cast<uint64_t>(st.st_size);
  out.bytes.resize(static_cast<std::size_t>(std::min<uint64_t>(out.size, most)));
  std::size_t done = 0;
  while (done < out.bytes.size()) {
    ssize_t n = retryInterrupted([&] { return ::read(f.get(), out.bytes.data() + done, out.bytes.size() - done); });
    if (n < 0) fail(path, "cannot read: " + systemReason());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  out.bytes.resize(done);
  return out;
}

void replaceFile(const std::string& path, const Bytes& bytes, bool executable) {
  // Only a file is replaced: a FIFO, a device node or a link in its place
  // is someone's, not an old output.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    fail(path, std::string(whatIs(st.st_mode)) +
                   ", not a regular file: refused, rpgtool replaces only a file or makes a new one");
  ReplaceOptions options;
  options.mode = fileMode(executable);
  options.modeMatters = true;
  FileReplacement replacement;
  ReplaceError e = replacement.begin(path, options);
  if (!e.failed()) e = replacement.write(bytes.data(), bytes.size());
  if (!e.failed()) e = replacement.commit();
  const char* what = nullptr;
  switch (e.step) {
    case ReplaceStep::none: return;
    case ReplaceStep::create: what = "cannot create: "; break;
    case ReplaceStep::mode: what = "cannot set its mode: "; break;
    case ReplaceStep::rename: what = "cannot replace: "; break;
    case ReplaceStep::write:
    case ReplaceStep::name: what = "cannot write: "; break;
  }
  fail(path, what + std::string(std::strerror(e.err)) + " (the old file stays as it was)");
}

void refuseOutputInside(const std::string& output, const std::string& input, const char* what) {
  struct stat in {};
  if (::stat(input.c_str(), &in) != 0) return;  // a missing input is said when it is read
  std::error_code ec;
  fs::path p = fs::absolute(output, ec).lexically_normal();
  for (bool first = true;; first = false) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && st.st_dev == in.st_dev && st.st_ino == in.st_ino)
      throw Failure{output + ": " + (first ? "the same folder as " : "inside ") + what + " " + input +
                        ": refused, nothing is written",
                    2};
    if (!p.has_relative_path()) return;
    p = p.parent_path();
  }
}

void refuseSameFile(const std::string& output, const std::string& input, const char* what) {
  struct stat in {}, out {};
  if (::stat(input.c_str(), &in) == 0 && ::stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino)
    throw Failure{output + ": the same file as " + what + " " + input + ": refused, nothing is written", 2};
}

Tree readTree(const std::string& root) {
  UniqueFd dir = openRoot(root);
  Tree tree;
  readFolders(dir.get(), root, tree);
  std::sort(tree.folders.begin(), tree.folders.end());
  std::sort(tree.files.begin(), tree.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return tree;
}

namespace {

// The game palette of a tree, as the sources and the game show pictures.
const TreeFile* findFile(const Tree& t, const std::string& lowerName) {
  for (const auto& f : t.files)
    if (lower(f.name) == lowerName) return &f;
  return nullptr;
}

const std::string gamePalette = treeName(gameFiles::paletteFile);

Colours greyColours() {
  Colours c{};
  for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
  return c;
}

}  // namespace

Tree unpackTree(const Tree& game) {
  const TreeFile* pal = findFile(game, gamePalette);
  Colours colours = pal ? shownColours(pal->bytes) : greyColours();
  Tree out;
  out.folders = game.folders;
  for (const auto& f : game.files) {
    Kind kind = kindOfGameFile(f.name, f.bytes, f.executable);
    for (auto& part : unpackFile(kind, f.name, f.bytes, colours))
      out.files.push_back({f.name + part.suffix, std::move(part.bytes), f.executable});
  }
  auto gameFile = [&](const char* dosName) -> const Bytes* {
    const TreeFile* f = findFile(game, treeName(dosName));
    return f && !f->executable && isImageFile(f->bytes) ? &f->bytes : nullptr;
  };
  const TreeFile* start = findFile(game, treeName(gameFiles::newGameRecord));
  TiledFiles tiled = unpackTiled(gameFile(gameFiles::tileMap), gameFile(gameFiles::tileSheet),
                                 gameFile(gameFiles::linkTable), start ? &start->bytes : nullptr, colours);
  if (!tiled.why.empty()) out.warnings.push_back(tiled.why);
  for (auto& [name, bytes] : tiled.files) {
    if (findFile(game, name)) continue;  // a game file of that name keeps it (as NAME.raw)
    out.files.push_back({name, std::move(bytes), false});
  }
  std::sort(out.files.begin(), out.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return out;
}

namespace {

// The Tiled map beside the text forms: each game file it gives (the map,
// the link table, the new game's start) taken from it where it was edited
// there, from the text form where that was edited, refused where both were
// and differ.
void applyTiledMap(const TreeFile& tmx, const std::string& root, const std::map<std::string, const TreeFile*>& infos,
                   Tree& out) {
  std::string tmxName = root + "/" + tmx.name;
  TiledMap map = readTiledMap(tmxName, tmx.bytes);
  auto existing = [&](const std::string& name) -> TreeFile* {
    for (auto& f : out.files)
      if (lower(f.name) == name) return &f;
    return nullptr;
  };
  auto infoFor = [&](const std::string& name, std::string& infoName) -> const Bytes* {
    for (const auto& [n, f] : infos)
      if (lower(n) == name) {
        infoName = root + "/" + f->name;
        return &f->bytes;
      }
    return nullptr;
  };
  auto take = [&](const std::string& name, Bytes made, std::optional<uint32_t> unpacked, const char* textForm) {
    TreeFile* f = existing(name);
    if (!f) {
      out.files.push_back({name, std::move(made), false});
      return;
    }
    if (f->bytes == made) return;
    bool textEdited = !unpacked || crcOf(f->bytes) != *unpacked;
    bool tiledEdited = !unpacked || crcOf(made) != *unpacked;
    if (textEdited && tiledEdited)
      fail(tmxName, std::string("gives ") + name + " otherwise than " + root + "/" + textForm +
                        ", and both were changed since unpack: remove the one not to keep");
    if (tiledEdited) f->bytes = std::move(made);
  };
  const std::string mapName = treeName(gameFiles::tileMap), linksName = treeName(gameFiles::linkTable);
  {
    std::string infoName;
    const Bytes* info = infoFor(mapName, infoName);
    InfoReader reader(infoName, info);
    Bytes made = packGrid(tmxName, gridText(map.cells), reader, infoName);
    reader.finish();
    take(mapName, std::move(made), map.mapUnpacked, "map/rpg.map.txt");
  }
  if (map.hasLinks) {
    std::string infoName;
    const Bytes* info = infoFor(linksName, infoName);
    InfoReader reader(infoName, info);
    Bytes made = packLinks(tmxName, linkListText(map.links), reader, infoName);
    reader.finish();
    take(linksName, std::move(made), map.linksUnpacked, "map/rpg.lnk.txt");
  }
  if (map.start) {
    TreeFile* record = existing(treeName(gameFiles::newGameRecord));
    std::optional<TiledCell> now = record ? recordStart(record->bytes) : std::nullopt;
    if (!now) fail(tmxName, "has a start, but saves/start.nfo has no start to give it to");
    auto same = [](TiledCell a, TiledCell b) { return a.x == b.x && a.y == b.y; };
    if (!same(*now, *map.start)) {
      bool recordEdited = !map.startUnpacked || !same(*now, *map.startUnpacked);
      bool tiledEdited = !map.startUnpacked || !same(*map.start, *map.startUnpacked);
      if (recordEdited && tiledEdited)
        fail(tmxName, "puts the start elsewhere than " + root + "/saves/start.nfo, and both were changed since "
                      "unpack: remove the one not to keep");
      if (tiledEdited) record->bytes = *withStart(record->bytes, *map.start);
    }
  }
}

}  // namespace

Tree packTree(const Tree& sources, const std::string& root) {
  // Each source with the game file it makes and its kind; the ".info"s by
  // the game file they belong to.
  struct Source {
    const TreeFile* file;
    std::string gameName;
    Kind kind;
  };
  std::vector<Source> forms;
  std::map<std::string, const TreeFile*> infos;  // by game name
  const TreeFile* tmx = nullptr;
  std::set<std::string> names;
  for (const auto& f : sources.files) names.insert(f.name);
  for (const auto& f : sources.files) {
    if (lower(f.name) == tiledMapName) {
      tmx = &f;
      continue;
    }
    // A tileset and its picture are made by unpack and read by Tiled only.
    if (endsWithLower(f.name, ".tsx") || (endsWithLower(f.name, ".tsx.png") && names.count(f.name.substr(0, f.name.size() - 4))))
      continue;
    std::string suffix;
    for (const char* s : {".png", ".gpl", ".txt", ".info", ".raw"})
      if (endsWithLower(f.name, s)) suffix = s;
    std::string gameName = f.name.substr(0, f.name.size() - suffix.size());
    if (suffix == ".info") {
      infos[gameName] = &f;
      continue;
    }
    bool ok = true;
    Kind kind = kindOfSource(gameName, suffix, ok);
    if (!ok)
      fail(root + "/" + f.name,
           "a text source is map/rpg.map.txt or map/rpg.lnk.txt; add \".raw\" to keep a file as it is");
    forms.push_back({&f, gameName, kind});
  }
  // Names are kept as they are: a folder may hold "A" and "a".
  std::map<std::string, const TreeFile*> made;  // game name -> its source
  for (const auto& s : forms) {
    auto [it, fresh] = made.emplace(s.gameName, s.file);
    if (!fresh)
      fail(root + "/" + s.file->name, "makes " + s.gameName + ", as " + it->second->name + " does");
  }
  for (const auto& [name, info] : infos)
    if (!made.count(name) && !(tmx && (lower(name) == treeName(gameFiles::tileMap) || lower(name) == treeName(gameFiles::linkTable))))
      fail(root + "/" + info->name, "belongs to no source beside it");

  // The palette first: pictures in RGB are matched against its colours.
  auto infoOf = [&](const Source& s) -> const TreeFile* {
    auto it = infos.find(s.gameName);
    return it == infos.end() ? nullptr : it->second;
  };
  Tree out;
  auto pack = [&](const Source& s, const Colours& colours, bool warn) {
    const TreeFile* info = infoOf(s);
    return packFile(s.kind, s.gameName, root + "/" + s.file->name, s.file->bytes,
                    info ? root + "/" + info->name : "", info ? &info->bytes : nullptr, colours,
                    warn ? &out.warnings : nullptr);
  };
  // Without a palette there is no game's palette for a picture to differ from.
  Colours colours = greyColours();
  bool havePalette = false;
  for (const auto& s : forms)
    if (lower(s.gameName) == gamePalette) {
      colours = shownColours(pack(s, colours, false));
      havePalette = true;
    }

  out.folders = sources.folders;
  for (const auto& s : forms) out.files.push_back({s.gameName, pack(s, colours, havePalette), s.file->executable});
  if (tmx) applyTiledMap(*tmx, root, infos, out);
  std::sort(out.files.begin(), out.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return out;
}

void writeNewTree(const std::string& root, const Tree& tree) {
  switch (targetState(root)) {
    case 0:
      if (writeAsNewFolder(root, tree)) return;
      break;
    case 1: {
      // Written into it, as it cannot be replaced when it is in use (".").
      UniqueFd dir = openRoot(root);
      writeInto(dir.get(), root, tree);
      return;
    }
  }
  fail(root, "already exists and is not an empty folder");
}

void writeTree(const std::string& root, const Tree& tree) {
  // A folder made by another run meanwhile is written into as any other.
  if (targetState(root) == 0 && writeAsNewFolder(root, tree)) return;
  UniqueFd dir = openRoot(root);
  writeInto(dir.get(), root, tree);
}

}  // namespace rpgtool
