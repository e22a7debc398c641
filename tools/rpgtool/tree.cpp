#include "tools/rpgtool/tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "machine/fd.h"
#include "machine/syscall.h"

namespace fs = std::filesystem;

namespace rpgtool {

namespace {

std::string systemReason() { return std::strerror(errno); }

void writeAll(const std::string& path, int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retryInterrupted([&] { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (n <= 0) fail(path, "cannot write: " + systemReason());
    done += static_cast<std::size_t>(n);
  }
}

void makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return;
  if (errno == EEXIST && fs::is_directory(path)) return;
  fail(path, "cannot make the folder: " + (errno == EEXIST ? std::string("a file of that name is in the way") : systemReason()));
}

// Writes a new file (not replacing anything) with its mode.
void writeNewFile(const std::string& path, const Bytes& bytes, bool executable) {
  UniqueFd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!f.valid()) fail(path, "cannot create: " + systemReason());
  writeAll(path, f.get(), bytes);
  if (::fchmod(f.get(), executable ? 0755 : 0644) != 0) fail(path, "cannot set its mode: " + systemReason());
  if (::fsync(f.get()) != 0) fail(path, "cannot write: " + systemReason());
  if (!f.close()) fail(path, "cannot write: " + systemReason());
}

void writeFiles(const std::string& root, const Tree& tree, bool replacing) {
  for (const auto& d : tree.folders) makeFolder(root + "/" + d);
  for (const auto& f : tree.files) {
    std::string path = root + "/" + f.name;
    std::size_t slash = f.name.rfind('/');
    if (slash != std::string::npos) {
      // Folders on the way, in case the tree did not list them.
      std::string sofar = root;
      std::size_t at = 0;
      while (at < slash) {
        std::size_t next = f.name.find('/', at);
        sofar.append("/").append(f.name, at, next - at);
        makeFolder(sofar);
        at = next + 1;
      }
    }
    if (replacing) replaceFile(path, f.bytes, f.executable);
    else writeNewFile(path, f.bytes, f.executable);
  }
}

bool endsWithLower(const std::string& name, const std::string& suffix) {
  std::string n = lower(name);
  return n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

Bytes readWhole(const std::string& path) {
  UniqueFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!f.valid()) fail(path, errno == ENOENT ? "missing" : "cannot open: " + systemReason());
  Bytes out;
  uint8_t buffer[65536];
  while (true) {
    ssize_t n = retryInterrupted([&] { return ::read(f.get(), buffer, sizeof buffer); });
    if (n < 0) fail(path, "cannot read: " + systemReason());
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

void replaceFile(const std::string& path, const Bytes& bytes, bool executable) {
  std::string temporary = path + ".rpgtool-new";
  ::unlink(temporary.c_str());
  try {
    writeNewFile(temporary, bytes, executable);
  } catch (const Failure&) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    std::string why = systemReason();
    ::unlink(temporary.c_str());
    fail(path, "cannot replace: " + why);
  }
}

Tree readTree(const std::string& root) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) fail(root, fs::exists(root, ec) ? "not a folder" : "missing");
  Tree tree;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) fail(root, "cannot list: " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) fail(root, "cannot list: " + ec.message());
    std::string name = fs::relative(it->path(), root, ec).generic_string();
    std::string path = it->path().string();
    fs::file_status st = it->status(ec);
    if (ec) fail(path, "cannot read: " + ec.message());
    if (fs::is_directory(st)) {
      tree.folders.push_back(name);
    } else if (fs::is_regular_file(st)) {
      bool exec = (st.permissions() & fs::perms::owner_exec) != fs::perms::none;
      tree.files.push_back({name, readWhole(path), exec});
    } else {
      fail(path, "neither a file nor a folder");
    }
  }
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
  auto pack = [&](const Source& s, const Colours& colours) {
    const TreeFile* info = infoOf(s);
    return packFile(s.kind, s.gameName, root + "/" + s.file->name, s.file->bytes,
                    info ? root + "/" + info->name : "", info ? &info->bytes : nullptr, colours);
  };
  Colours colours = greyColours();
  for (const auto& s : forms)
    if (lower(s.gameName) == gamePalette) colours = shownColours(pack(s, colours));

  Tree out;
  out.folders = sources.folders;
  for (const auto& s : forms) out.files.push_back({s.gameName, pack(s, colours), s.file->executable});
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
    writeFiles(temporary, tree, false);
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
  if (!fs::is_directory(root, ec)) fail(root, "not a folder");
  writeFiles(root, tree, true);
}

}  // namespace rpgtool
