#include "os/files/usergame.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

#include "os/fd.h"
#include "os/files/gamefiles.h"
#include "os/files/replace.h"
#include "os/stopsignals.h"
#include "os/syscall.h"

const char userGameRecord[] = ".rpg-mirror";

namespace {

// The names every new file or link of a refresh is made under before it is
// renamed into place: this, or this and a number. Only a refresh makes
// them, and only under the lock, so one found by a refresh was left by a
// killed one.
const char newName[] = ".rpg-mirror-new";
const char recordHeader[] = "rpg per-user game 1";
// The record's own bound: a line a copy, each far shorter than this.
constexpr std::uint64_t recordLineBytes = 8192;

// What a copy was made from and what it was when made: while the copy is
// as it was made, the player has not written it.
struct CopyRecord {
  long long size = 0, mtime = 0, inode = 0;       // the copy
  long long fromSize = 0, fromMtime = 0;          // the original
};

struct Refresh {
  std::vector<std::string> sources, realSources;
  std::string mirror;
  InPlaceFiles inPlace;
  RefreshLimits limits;
  mode_t umask = 022;
  std::map<std::string, CopyRecord> copies;  // by path below the mirror
  ReplacementBatch batch;                    // the copies and the record, put in place together
  std::size_t entries = 0, made = 0;
  std::uint64_t copied = 0;
  bool changed = false;  // a link or a folder made or removed
  UserGameResult outcome = UserGameResult::failed;
  std::string error;
};

long long nanoseconds(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

bool isNewFile(const std::string& name) {
  return name.compare(0, std::strlen(newName), newName) == 0;
}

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

// A folder of such files itself.
bool isPlayerFolder(const Refresh& r, const std::string& rel) {
  return rel.find('/') == std::string::npos && anyFolded(r.inPlace.folders, rel);
}

bool failWith(Refresh& r, const std::string& what, const std::string& path, int err) {
  if (r.error.empty()) r.error = what + " \"" + path + "\": " + std::strerror(err);
  return false;
}

bool fail(Refresh& r, const std::string& what, const std::string& path) {
  return failWith(r, what, path, errno);
}

bool failText(Refresh& r, const std::string& text) {
  if (r.error.empty()) r.error = text;
  return false;
}

// Whether the refresh may go on: no stop signal noted, the deadline not
// passed.
bool goOn(Refresh& r) {
  if (stopSignal() != 0) {
    r.outcome = UserGameResult::stopped;
    return failText(r, "stopped by signal " + std::to_string(stopSignal()));
  }
  if (r.limits.deadline && std::chrono::steady_clock::now() >= *r.limits.deadline) {
    r.outcome = UserGameResult::stopped;
    return failText(r, "stopped at its deadline");
  }
  return true;
}

// One more entry looked at, within the bound.
bool counted(Refresh& r, const std::string& path) {
  if (++r.entries > r.limits.entries)
    return failText(r, "more than " + std::to_string(r.limits.entries) +
                           " files and folders to mirror (at \"" + path + "\")");
  return goOn(r);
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
// path: old or new, whole, whenever the program is killed.
bool replaceWith(Refresh& r, const std::string& folder, const std::string& path,
                 const std::string& bytes, mode_t mode) {
  const std::string temp = folder + "/" + newName;
  ReplaceOptions options;
  options.mode = mode;
  options.newName = newName;
  FileReplacement replacement;
  ReplaceError e = replacement.begin(path, options);
  if (!e.failed()) e = replacement.write(bytes.data(), bytes.size());
  if (!e.failed()) e = replacement.commit();
  switch (e.step) {
    case ReplaceStep::none: return true;
    case ReplaceStep::create: return failWith(r, "cannot create", temp, e.err);
    case ReplaceStep::rename: return failWith(r, "cannot rename over", path, e.err);
    default: return failWith(r, "cannot write", temp, e.err);
  }
}

enum class Read { whole, notACopy, failed };

// A file for a copy, opened once: no link followed, no wait on a FIFO, what
// was opened looked at, a regular file of at most limit bytes only; st is
// what was read.
Read readBounded(const std::string& path, std::uint64_t limit, std::string& bytes,
                 struct stat& st) {
  bytes.clear();
  UniqueFd fd(retryInterrupted([&] {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }));
  if (!fd.valid()) return errno == ELOOP || errno == ENOENT ? Read::notACopy : Read::failed;
  if (::fstat(fd.get(), &st) != 0) return Read::failed;
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) return Read::notACopy;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char block[65536];
  for (;;) {
    ssize_t n = retryInterrupted([&] { return ::read(fd.get(), block, sizeof block); });
    if (n < 0) return Read::failed;
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
    if (bytes.size() > limit) return Read::notACopy;  // it grew while read
  }
  return Read::whole;
}

// A copy of the original from, writable by the player, added to the batch
// and recorded. An original that is no regular file of a save's size is
// not copied.
bool copyFile(Refresh& r, const std::string& rel, const std::string& from) {
  std::string bytes;
  struct stat original{};
  switch (readBounded(from, r.limits.fileBytes, bytes, original)) {
    case Read::whole: break;
    case Read::notACopy: return true;
    case Read::failed: return fail(r, "cannot read", from);
  }
  r.copied += bytes.size();
  if (r.copied > r.limits.copiedBytes)
    return failText(r, "more than " + std::to_string(r.limits.copiedBytes >> 20) +
                           " MiB of files to copy (at \"" + from + "\")");
  const std::string path = r.mirror + "/" + rel;
  const std::string temp = newName + ("-" + std::to_string(++r.made));
  const mode_t mode = ((original.st_mode & 0777) | S_IWUSR) & ~r.umask & ~S_IWOTH;
  struct stat made{};
  ReplaceError e = r.batch.add(path, temp, bytes.data(), bytes.size(), mode, &made);
  if (e.failed())
    return failWith(r, e.step == ReplaceStep::create ? "cannot create" : "cannot write",
                    path.substr(0, path.rfind('/') + 1) + temp, e.err);
  r.copies[rel] = {static_cast<long long>(made.st_size), nanoseconds(made.st_mtim),
                   static_cast<long long>(made.st_ino), static_cast<long long>(original.st_size),
                   nanoseconds(original.st_mtim)};
  return true;
}

bool unchangedCopy(const CopyRecord& c, const struct stat& st) {
  return c.size == st.st_size && c.mtime == nanoseconds(st.st_mtim) &&
         c.inode == static_cast<long long>(st.st_ino);
}

// The copy at rel of the original from (original: what it is), made, kept
// or following the original.
bool refreshCopy(Refresh& r, const std::string& rel, const std::string& from,
                 const struct stat& original, bool exists, const struct stat& here) {
  auto copy = r.copies.find(rel);
  if (!exists || S_ISLNK(here.st_mode)) return copyFile(r, rel, from);
  if (copy != r.copies.end() && S_ISREG(here.st_mode) && unchangedCopy(copy->second, here)) {
    // Never written by the player: it follows the original.
    if (copy->second.fromSize != original.st_size ||
        copy->second.fromMtime != nanoseconds(original.st_mtim))
      return copyFile(r, rel, from);
  } else if (copy != r.copies.end()) {
    r.copies.erase(copy);  // the player's now
  }
  return true;
}

// A link at path to target, made or pointed anew.
bool linkTo(Refresh& r, const std::string& folder, const std::string& path,
            const std::string& target, bool exists) {
  r.changed = true;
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

bool startsWithFolder(const std::vector<std::string>& folders, const std::string& path) {
  for (const auto& s : folders)
    if (path.compare(0, s.size() + 1, s + "/") == 0) return true;
  return false;
}

bool insideSources(const Refresh& r, const std::string& target) {
  return startsWithFolder(r.sources, target);
}

// Where a link among the copied files leads, when that is a regular file
// inside the game (st: what it is); empty otherwise.
std::string copiedLinkTarget(const Refresh& r, const std::string& from, struct stat& st) {
  char* real = ::realpath(from.c_str(), nullptr);
  if (!real) return {};
  std::string target = real;
  std::free(real);
  if (!startsWithFolder(r.realSources, target) || ::lstat(target.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return {};
  return target;
}

// Brings the folder rel of the mirror (empty: the top), depth folders
// below the top, in step with the same folder of the sources; inSources:
// whether the sources have it as a folder.
bool refreshFolder(Refresh& r, const std::string& rel, bool inSources, int depth) {
  const std::string folder = rel.empty() ? r.mirror : r.mirror + "/" + rel;
  if (depth > r.limits.depth)
    return failText(r, "folders deeper than " + std::to_string(r.limits.depth) +
                           " levels to mirror (at \"" + folder + "\")");
  // What the mirror holds; new files a killed refresh left go.
  std::vector<std::string> have;
  for (auto& name : entriesOf(folder)) {
    if (isNewFile(name)) {
      ::unlink((folder + "/" + name).c_str());
      continue;
    }
    have.push_back(std::move(name));
  }
  // The sources' entries, the first source's where two have the same name.
  std::map<std::string, std::string> wanted;
  for (const auto& source : inSources ? r.sources : std::vector<std::string>{}) {
    std::string from = rel.empty() ? source : source + "/" + rel;
    for (auto& name : entriesOf(from)) {
      if (!counted(r, from + "/" + name)) return false;
      if (name.compare(0, std::strlen(userGameRecord), userGameRecord) == 0) continue;
      if (name.find('\n') != std::string::npos) continue;  // the record could not name it
      wanted.emplace(name, from + "/" + name);
    }
  }
  for (const auto& [name, from] : wanted) {
    const std::string relName = rel.empty() ? name : rel + "/" + name;
    const std::string path = folder + "/" + name;
    // The original's entry itself: a link of it is never walked into.
    struct stat original{}, here{};
    if (::lstat(from.c_str(), &original) != 0) continue;  // gone since it was listed
    bool exists = ::lstat(path.c_str(), &here) == 0;
    if (S_ISLNK(original.st_mode)) {
      if (isPlayerFile(r, relName) || isPlayerFolder(r, relName)) {
        // Among what is copied, a link is followed only to a regular file
        // inside the game; a link here would let the game write through it.
        struct stat target{};
        std::string real = isPlayerFile(r, relName) ? copiedLinkTarget(r, from, target) : "";
        if (!real.empty() && !refreshCopy(r, relName, real, target, exists, here)) return false;
        continue;
      }
      // A link to a file or a folder is mirrored as a link; one that leads
      // nowhere, or to a device or a FIFO, is of no use to the game.
      struct stat target{};
      if (::stat(from.c_str(), &target) != 0 ||
          !(S_ISREG(target.st_mode) || S_ISDIR(target.st_mode)))
        continue;
      if (exists && S_ISDIR(here.st_mode)) {
        // A folder made of it before: what was ours in it goes.
        if (!refreshFolder(r, relName, false, depth + 1)) return false;
        if (::rmdir(path.c_str()) != 0) continue;  // the player's files stay
        r.changed = true;
        exists = false;
      }
      if (!exists || S_ISLNK(here.st_mode)) {
        if (exists && linkTarget(path) == from) continue;
        if (!linkTo(r, folder, path, from, exists)) return false;
      }
      continue;
    }
    if (S_ISDIR(original.st_mode)) {
      if (exists && S_ISLNK(here.st_mode)) {
        ::unlink(path.c_str());
        r.changed = true;
        exists = false;
      }
      if (!exists) {
        if (::mkdir(path.c_str(), 0777) != 0) return fail(r, "cannot make the folder", path);
        r.changed = true;
      }
      if (exists && !S_ISDIR(here.st_mode)) continue;  // a file of the player's in the way
      if (!refreshFolder(r, relName, true, depth + 1)) return false;
      continue;
    }
    if (!S_ISREG(original.st_mode)) continue;
    if (isPlayerFile(r, relName)) {
      if (!refreshCopy(r, relName, from, original, exists, here)) return false;
      continue;
    }
    if (!exists || S_ISLNK(here.st_mode)) {
      if (exists && linkTarget(path) == from) continue;
      if (!linkTo(r, folder, path, from, exists)) return false;
    }
    // A real file here is one the player wrote: it stays.
  }
  // What the sources no longer have.
  for (const auto& name : have) {
    if (wanted.count(name)) continue;
    const std::string relName = rel.empty() ? name : rel + "/" + name;
    const std::string path = folder + "/" + name;
    if (rel.empty() && name == userGameRecord) continue;
    if (!counted(r, path)) return false;
    struct stat here{}, target{};
    if (::lstat(path.c_str(), &here) != 0) continue;
    if (S_ISLNK(here.st_mode)) {
      if (::stat(path.c_str(), &target) != 0 || insideSources(r, linkTarget(path))) {
        ::unlink(path.c_str());
        r.changed = true;
      }
    } else if (S_ISREG(here.st_mode)) {
      auto copy = r.copies.find(relName);
      if (copy != r.copies.end()) {
        if (unchangedCopy(copy->second, here)) {
          ::unlink(path.c_str());
          r.changed = true;
        }
        r.copies.erase(copy);
      }
    } else if (S_ISDIR(here.st_mode)) {
      if (!refreshFolder(r, relName, false, depth + 1)) return false;
      // Only when nothing of the player's is left in it.
      if (::rmdir(path.c_str()) == 0) r.changed = true;
    }
  }
  return true;
}

// An origin with a newline in it is kept as hexadecimal digits, as the
// record's lines could not hold it; any other as it is, as before.
std::string originLine(const std::string& origin) {
  if (origin.find('\n') == std::string::npos) return "origin " + origin + "\n";
  static const char digits[] = "0123456789abcdef";
  std::string line = "origin-bytes ";
  for (unsigned char c : origin) {
    line += digits[c >> 4];
    line += digits[c & 15];
  }
  return line + "\n";
}

bool parseHex(const std::string& text, std::string& bytes) {
  auto value = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// The record: a header, the origin, then one line a copy.
std::string recordText(const std::string& origin, const std::map<std::string, CopyRecord>& copies) {
  std::string text = std::string(recordHeader) + "\n" + originLine(origin);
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
    } else if (line.rfind("origin-bytes ", 0) == 0) {
      if (!parseHex(line.substr(13), origin)) origin.clear();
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

// The record, when it is there as a regular file of a record's size.
bool readRecord(const Refresh& r, const std::string& path, std::string& text) {
  struct stat st{};
  return readBounded(path, r.limits.entries * recordLineBytes, text, st) == Read::whole;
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
                               UniqueFd& inUse, std::string& error, const RefreshLimits& limits) {
  inUse.reset();
  Refresh r;
  r.sources = sources;
  for (const auto& s : sources) {
    char* real = ::realpath(s.c_str(), nullptr);
    r.realSources.push_back(real ? real : s);
    std::free(real);
  }
  r.mirror = mirror;
  r.inPlace = inPlace;
  r.limits = limits;
  r.umask = ::umask(0);
  ::umask(r.umask);
  if (!makeFolders(mirror)) {
    error = "cannot make the folder \"" + mirror + "\": " + std::strerror(errno);
    return UserGameResult::failed;
  }
  // One run in a mirror at a time: its lock is held while the game plays.
  const std::string recordPath = mirror + "/" + userGameRecord;
  std::string text, known;
  UniqueFd lock(retryInterrupted([&] { return ::open(mirror.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!lock.valid() || retryInterrupted([&] { return ::flock(lock.get(), LOCK_EX | LOCK_NB); }) != 0) {
    if (lock.valid() && errno == EWOULDBLOCK) {
      // Whose it is can be read still: the record is replaced whole.
      std::map<std::string, CopyRecord> ignored;
      if (readRecord(r, recordPath, text) && parseRecord(text, known, ignored) && known != origin)
        return UserGameResult::otherGame;
      error = "the player's folder \"" + mirror + "\" is in use by another run of the game";
      return UserGameResult::inUse;
    }
    error = "cannot lock the folder \"" + mirror + "\": " + std::strerror(errno);
    return UserGameResult::failed;
  }
  bool hasRecord = readRecord(r, recordPath, text);
  if (hasRecord && (!parseRecord(text, known, r.copies) || known != origin))
    return UserGameResult::otherGame;
  // A folder of other files is not taken over. A new mirror gets its record
  // first, so that a refresh killed halfway leaves a folder known as ours.
  if (!hasRecord && !entriesOf(mirror).empty()) return UserGameResult::otherGame;
  const mode_t recordMode = 0644 & ~r.umask;
  if (!hasRecord) {
    text = recordText(origin, r.copies);
    if (!replaceWith(r, mirror, recordPath, text, recordMode)) {
      error = r.error;
      return UserGameResult::failed;
    }
  }
  bool ok = refreshFolder(r, "", true, 0);
  // The record last, so that what it names exists; a copy put in place by
  // a refresh killed before this counts as the player's and is kept. Only
  // when it changed: a start that changes nothing writes nothing.
  const std::string record = recordText(origin, r.copies);
  if (ok && record != text) {
    ReplaceError e = r.batch.add(recordPath, newName, record.data(), record.size(), recordMode);
    if (e.failed()) ok = failWith(r, "cannot write", mirror + "/" + newName, e.err);
  }
  if (ok && !r.batch.empty()) {
    ReplaceError e = r.batch.commit();
    if (e.failed())
      ok = failWith(r, e.step == ReplaceStep::rename ? "cannot rename over" : "cannot write",
                    r.batch.failedPath(), e.err);
  } else if (ok && r.changed) {
    syncFolder(mirror);
  }
  if (!ok) {
    error = r.error;
    return r.outcome == UserGameResult::stopped ? UserGameResult::stopped : UserGameResult::failed;
  }
  inUse = std::move(lock);
  return UserGameResult::ready;
}
