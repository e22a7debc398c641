#include "os/files/usergame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "os/fd.h"
#include "os/files/gamefiles.h"
#include "os/files/replace.h"
#include "os/syscall.h"

const char userGameRecord[] = ".rpg-mirror";

namespace {

// The name every new file or link of a refresh is made under before it is
// renamed into place. Only a refresh makes them, and only under the lock,
// so one found by a refresh was left by a killed one.
const char newName[] = ".rpg-mirror-new";
const char recordHeader[] = "rpg per-user game 1";

// What a copy was made from and what it was when made: while the copy is
// as it was made, the player has not written it.
struct CopyRecord {
  long long size = 0, mtime = 0, inode = 0;       // the copy
  long long fromSize = 0, fromMtime = 0;          // the original
};

struct Refresh {
  std::vector<std::string> sources;
  std::string mirror;
  InPlaceFiles inPlace;
  std::map<std::string, CopyRecord> copies;  // by path below the mirror
  std::string error;
};

long long nanoseconds(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

bool anyFolded(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (sameFoldedName(name, n)) return true;
  return false;
}

// The files the game and its programs write in place, named as the game
// looks them up. rel is the path below the mirror.
bool isPlayerFile(const Refresh& r, const std::string& rel) {
  std::size_t slash = rel.find('/');
  if (slash == std::string::npos) return anyFolded(r.inPlace.files, rel);
  return anyFolded(r.inPlace.folders, rel.substr(0, slash));
}

bool failWith(Refresh& r, const std::string& what, const std::string& path, int err) {
  if (r.error.empty()) r.error = what + " \"" + path + "\": " + std::strerror(err);
  return false;
}

bool fail(Refresh& r, const std::string& what, const std::string& path) {
  return failWith(r, what, path, errno);
}

// The entries of a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

bool syncFolder(const std::string& dir) {
  UniqueFd fd(retryInterrupted([&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd.valid()) return false;
  ::fsync(fd.get());
  return true;
}

// A new file at path with the bytes given, flushed, then renamed over
// path: old or new, whole, whenever the program is killed. Its folder is
// flushed once, at the end of the refresh.
bool replaceWith(Refresh& r, const std::string& folder, const std::string& path,
                 const std::string& bytes, mode_t mode, struct stat* made = nullptr) {
  const std::string temp = folder + "/" + newName;
  ReplaceOptions options;
  options.mode = mode;
  options.newName = newName;
  options.syncFolder = false;
  FileReplacement replacement;
  ReplaceError e = replacement.begin(path, options);
  if (!e.failed()) e = replacement.write(bytes.data(), bytes.size());
  if (!e.failed()) e = replacement.commit(made);
  switch (e.step) {
    case ReplaceStep::none: return true;
    case ReplaceStep::create: return failWith(r, "cannot create", temp, e.err);
    case ReplaceStep::rename: return failWith(r, "cannot rename over", path, e.err);
    default: return failWith(r, "cannot write", temp, e.err);
  }
}

bool readWhole(const std::string& path, std::string& bytes) {
  UniqueFd fd(retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); }));
  if (!fd.valid()) return false;
  bytes.clear();
  char block[65536];
  for (;;) {
    ssize_t n = retryInterrupted([&] { return ::read(fd.get(), block, sizeof block); });
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  return true;
}

// A copy of the original from, writable by the player, recorded.
bool copyFile(Refresh& r, const std::string& folder, const std::string& rel,
              const std::string& from, const struct stat& original) {
  std::string bytes;
  if (!readWhole(from, bytes)) return fail(r, "cannot read", from);
  struct stat made{};
  if (!replaceWith(r, folder, r.mirror + "/" + rel, bytes, (original.st_mode & 0777) | S_IWUSR,
                   &made))
    return false;
  r.copies[rel] = {static_cast<long long>(made.st_size), nanoseconds(made.st_mtim),
                   static_cast<long long>(made.st_ino), static_cast<long long>(original.st_size),
                   nanoseconds(original.st_mtim)};
  return true;
}

bool unchangedCopy(const CopyRecord& c, const struct stat& st) {
  return c.size == st.st_size && c.mtime == nanoseconds(st.st_mtim) &&
         c.inode == static_cast<long long>(st.st_ino);
}

// A link at path to target, made or pointed anew.
bool linkTo(Refresh& r, const std::string& folder, const std::string& path,
            const std::string& target, bool exists) {
  if (!exists) {
    if (::symlink(target.c_str(), path.c_str()) == 0) return true;
    return fail(r, "cannot link", path);
  }
  std::string temp = folder + "/" + newName;
  ::unlink(temp.c_str());
  if (::symlink(target.c_str(), temp.c_str()) != 0) return fail(r, "cannot link", temp);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return fail(r, "cannot rename over", path);
  }
  return true;
}

std::string linkTarget(const std::string& path) {
  char buffer[4096];
  ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
  return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

bool insideSources(const Refresh& r, const std::string& target) {
  for (const auto& s : r.sources)
    if (target.compare(0, s.size() + 1, s + "/") == 0) return true;
  return false;
}

// Brings the folder rel of the mirror (empty: the top) in step with the
// same folder of the sources.
bool refreshFolder(Refresh& r, const std::string& rel) {
  const std::string folder = rel.empty() ? r.mirror : r.mirror + "/" + rel;
  // The sources' entries, the first source's where two have the same name.
  std::map<std::string, std::string> wanted;
  for (const auto& source : r.sources) {
    std::string from = rel.empty() ? source : source + "/" + rel;
    for (auto& name : entriesOf(from)) {
      if (name.compare(0, std::strlen(userGameRecord), userGameRecord) == 0) continue;
      if (name.find('\n') != std::string::npos) continue;  // the record could not name it
      wanted.emplace(name, from + "/" + name);
    }
  }
  for (const auto& [name, from] : wanted) {
    const std::string relName = rel.empty() ? name : rel + "/" + name;
    const std::string path = folder + "/" + name;
    struct stat original{}, here{};
    if (::stat(from.c_str(), &original) != 0) continue;  // a dangling link of the original
    bool exists = ::lstat(path.c_str(), &here) == 0;
    if (S_ISDIR(original.st_mode)) {
      if (exists && S_ISLNK(here.st_mode)) {
        ::unlink(path.c_str());
        exists = false;
      }
      if (!exists && ::mkdir(path.c_str(), 0777) != 0) return fail(r, "cannot make the folder", path);
      if (exists && !S_ISDIR(here.st_mode)) continue;  // a file of the player's in the way
      if (!refreshFolder(r, relName)) return false;
      continue;
    }
    if (!S_ISREG(original.st_mode)) continue;
    if (isPlayerFile(r, relName)) {
      auto copy = r.copies.find(relName);
      if (!exists || S_ISLNK(here.st_mode)) {
        if (!copyFile(r, folder, relName, from, original)) return false;
      } else if (copy != r.copies.end() && S_ISREG(here.st_mode) &&
                 unchangedCopy(copy->second, here)) {
        // Never written by the player: it follows the original.
        if (copy->second.fromSize != original.st_size ||
            copy->second.fromMtime != nanoseconds(original.st_mtim)) {
          if (!copyFile(r, folder, relName, from, original)) return false;
        }
      } else if (copy != r.copies.end()) {
        r.copies.erase(copy);  // the player's now
      }
      continue;
    }
    if (!exists || S_ISLNK(here.st_mode)) {
      if (exists && linkTarget(path) == from) continue;
      if (!linkTo(r, folder, path, from, exists)) return false;
    }
    // A real file here is one the player wrote: it stays.
  }
  // What the sources no longer have.
  for (const auto& name : entriesOf(folder)) {
    if (wanted.count(name)) continue;
    const std::string relName = rel.empty() ? name : rel + "/" + name;
    const std::string path = folder + "/" + name;
    if (rel.empty() && name == userGameRecord) continue;
    if (name == newName) {
      ::unlink(path.c_str());  // left by a killed refresh
      continue;
    }
    struct stat here{}, target{};
    if (::lstat(path.c_str(), &here) != 0) continue;
    if (S_ISLNK(here.st_mode)) {
      if (::stat(path.c_str(), &target) != 0 || insideSources(r, linkTarget(path)))
        ::unlink(path.c_str());
    } else if (S_ISREG(here.st_mode)) {
      auto copy = r.copies.find(relName);
      if (copy != r.copies.end()) {
        if (unchangedCopy(copy->second, here)) ::unlink(path.c_str());
        r.copies.erase(copy);
      }
    } else if (S_ISDIR(here.st_mode)) {
      if (!refreshFolder(r, relName)) return false;
      ::rmdir(path.c_str());  // only when nothing of the player's is left in it
    }
  }
  return true;
}

// The record: a header, the origin, then one line a copy.
std::string recordText(const std::string& origin, const std::map<std::string, CopyRecord>& copies) {
  std::string text = std::string(recordHeader) + "\norigin " + origin + "\n";
  for (const auto& [rel, c] : copies)
    text += "copy " + std::to_string(c.size) + " " + std::to_string(c.mtime) + " " +
            std::to_string(c.inode) + " " + std::to_string(c.fromSize) + " " +
            std::to_string(c.fromMtime) + " " + rel + "\n";
  return text;
}

// false when the text is no record; origin empty when it names none.
bool parseRecord(const std::string& text, std::string& origin,
                 std::map<std::string, CopyRecord>& copies) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != recordHeader) return false;
  while (std::getline(in, line)) {
    if (line.rfind("origin ", 0) == 0) {
      origin = line.substr(7);
    } else if (line.rfind("copy ", 0) == 0) {
      std::istringstream fields(line.substr(5));
      CopyRecord c;
      std::string rel;
      if (fields >> c.size >> c.mtime >> c.inode >> c.fromSize >> c.fromMtime) {
        fields.get();
        std::getline(fields, rel);
        if (!rel.empty()) copies[rel] = c;
      }
    }
  }
  return true;
}

bool makeFolders(const std::string& path) {
  std::string sofar;
  std::size_t from = 1;
  for (;;) {
    std::size_t slash = path.find('/', from);
    sofar = path.substr(0, slash);
    if (!sofar.empty() && ::mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

}  // namespace

bool isUserGameDirectory(const std::string& dir) {
  struct stat st{};
  return ::lstat((dir + "/" + userGameRecord).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool mayWriteFolder(const std::string& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

UserGameResult refreshUserGame(const std::vector<std::string>& sources, const std::string& mirror,
                               const std::string& origin, const InPlaceFiles& inPlace,
                               std::string& error) {
  Refresh r;
  r.sources = sources;
  r.mirror = mirror;
  r.inPlace = inPlace;
  if (!makeFolders(mirror)) {
    error = "cannot make the folder \"" + mirror + "\": " + std::strerror(errno);
    return UserGameResult::failed;
  }
  // One refresh at a time: two starts of the same game wait for each other.
  UniqueFd lock(retryInterrupted([&] { return ::open(mirror.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!lock.valid() || retryInterrupted([&] { return ::flock(lock.get(), LOCK_EX); }) != 0) {
    error = "cannot lock the folder \"" + mirror + "\": " + std::strerror(errno);
    return UserGameResult::failed;
  }
  const std::string recordPath = mirror + "/" + userGameRecord;
  std::string text, known;
  bool hasRecord = readWhole(recordPath, text);
  if (hasRecord && (!parseRecord(text, known, r.copies) || known != origin))
    return UserGameResult::otherGame;
  // A folder of other files is not taken over. A new mirror gets its record
  // first, so that a refresh killed halfway leaves a folder known as ours.
  if (!hasRecord && !entriesOf(mirror).empty()) return UserGameResult::otherGame;
  bool ok = hasRecord || replaceWith(r, mirror, recordPath, recordText(origin, r.copies), 0644);
  if (ok) ok = refreshFolder(r, "");
  // The record last, so that what it names exists; a copy made by a
  // refresh killed before this counts as the player's and is kept.
  if (ok) ok = replaceWith(r, mirror, recordPath, recordText(origin, r.copies), 0644);
  if (ok) syncFolder(mirror);
  lock.reset();
  if (!ok) {
    error = r.error;
    return UserGameResult::failed;
  }
  return UserGameResult::ready;
}
