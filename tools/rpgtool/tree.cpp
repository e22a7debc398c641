#include "tools/rpgtool/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "os/fd.h"
#include "os/files/replace.h"
#include "os/syscall.h"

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

// A new file name in the open folder dir, with its bytes and mode, flushed
// to the disk; fails when the name is taken.
void writeNewFileAt(int dir, const std::string& name, const std::string& shown, const Bytes& bytes,
                    bool executable) {
  UniqueFd f(retryInterrupted([&] {
    return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }));
  if (!f.valid()) fail(shown, "cannot create: " + systemReason());
  writeAll(shown, f.get(), bytes);
  if (::fchmod(f.get(), executable ? 0755 : 0644) != 0) fail(shown, "cannot set its mode: " + systemReason());
  if (::fsync(f.get()) != 0) fail(shown, "cannot write: " + systemReason());
  if (!f.close()) fail(shown, "cannot write: " + systemReason());
}

// name in the open folder dir replaced whole: written beside it, then
// renamed over it (a rename replaces the name, it follows nothing).
void replaceFileAt(int dir, const std::string& name, const std::string& shown, const Bytes& bytes,
                   bool executable) {
  ReplaceOptions options;
  options.mode = executable ? 0755 : 0644;
  options.modeMatters = true;
  options.newName = "." + name + ".rpgtool-new";
  options.syncFolder = false;
  FileReplacement replacement;
  ReplaceError e = replacement.begin(dir, name, options);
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
  fail(shown, what + std::string(std::strerror(e.err)));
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

void writeFiles(int root, const std::string& rootShown, const Tree& tree, bool replacing) {
  for (const auto& d : tree.folders) {
    std::vector<std::string> parts = partsOf(d);
    folderOf(root, rootShown, parts, parts.size(), true);
  }
  for (const auto& f : tree.files) {
    std::vector<std::string> parts = partsOf(f.name);
    // Folders on the way made, in case the tree did not list them.
    UniqueFd dir = folderOf(root, rootShown, parts, parts.size() - 1, true);
    std::string shown = rootShown + "/" + f.name;
    if (replacing) replaceFileAt(dir.get(), parts.back(), shown, f.bytes, f.executable);
    else writeNewFileAt(dir.get(), parts.back(), shown, f.bytes, f.executable);
  }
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
  fs::path p(path);
  std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  UniqueFd dir(retryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!dir.valid()) fail(path, "cannot replace: its folder: " + systemReason());
  replaceFileAt(dir.get(), p.filename().string(), path, bytes, executable);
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
  return out;
}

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
  for (const auto& f : sources.files) {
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
    if (!made.count(name)) fail(root + "/" + info->name, "belongs to no source beside it");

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
  std::sort(out.files.begin(), out.files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return out;
}

void writeNewTree(const std::string& root, const Tree& tree) {
  std::error_code ec;
  fs::path target = fs::absolute(root, ec);
  if (fs::exists(target, ec) && !(fs::is_directory(target, ec) && fs::is_empty(target, ec)))
    fail(root, "already exists and is not an empty folder");
  fs::path parent = target.parent_path();
  if (!fs::is_directory(parent, ec)) fail(root, "its folder " + parent.string() + " does not exist");
  std::string pattern = (parent / ("." + target.filename().string() + ".rpgtool-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) fail(root, "cannot make a folder beside it: " + systemReason());
  std::string temporary = name.data();
  try {
    writeFiles(openRoot(temporary).get(), temporary, tree, false);
    ::chmod(temporary.c_str(), 0755);
    if (fs::exists(target, ec)) fs::remove(target, ec);  // the empty folder
    if (::rename(temporary.c_str(), target.c_str()) != 0)
      fail(root, "cannot move into place: " + systemReason());
  } catch (const Failure&) {
    fs::remove_all(temporary, ec);
    throw;
  }
}

void writeTree(const std::string& root, const Tree& tree) {
  std::error_code ec;
  if (!fs::exists(root, ec) || (fs::is_directory(root, ec) && fs::is_empty(root, ec))) {
    writeNewTree(root, tree);
    return;
  }
  UniqueFd dir = openRoot(root);
  checkTargets(dir.get(), root, tree);
  writeFiles(dir.get(), root, tree, true);
}

}  // namespace rpgtool
