// rpgtool against what a hostile user or a careless script hands it: special
// files and huge ones in place of the game's, folders nested without end,
// outputs that are something else than a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "tests/tools/tools_support.h"

namespace fs = std::filesystem;

namespace {

const std::string demoGame = std::string(RPG_BUILD_DIR) + "/demo-game";
const std::string demoSources = std::string(RPG_SOURCE_DIR) + "/demo/game";

// "T/" in a word or a message stands for the case's own folder.
std::string inCase(const TempDir& t, const std::string& word) {
  std::string out;
  for (std::size_t at = 0; at < word.size();) {
    std::size_t next = word.find("T/", at);
    if (next == std::string::npos) next = word.size();
    out += word.substr(at, next - at);
    if (next < word.size()) out += t.path() + "/";
    at = next + 2;
  }
  return out;
}

void copyGame(const TempDir& t) { fs::copy(demoGame, t / "game", fs::copy_options::recursive); }
void copySources(const TempDir& t) { fs::copy(demoSources, t / "src", fs::copy_options::recursive); }

void makeFifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}
void linkToZero(const std::string& path) {
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
}
// A file of 3 GiB that takes no room: its first bytes, then a hole.
void makeSparse(const std::string& path) {
  Bytes head = readFile(path);
  head.resize(7, 0xFD);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
  close(fd);
}
void appendBytes(const std::string& path, std::size_t n) {
  Bytes b = readFile(path);
  b.insert(b.end(), n, 0x55);
  fs::path p(path);
  writeFile(p.parent_path().string(), p.filename().string(), b);
}

// Folders nested depth deep below dir (d/d/d/...), made and removed through
// descriptors: their whole path is longer than the system takes.
void nestFolders(const std::string& dir, int depth) {
  fs::create_directories(dir);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << "depth " << i;
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(fd);
}
void removeNested(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  int depth = 0;
  for (int next; (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0; ++depth) {
    close(fd);
    fd = next;
  }
  for (; depth > 0; --depth) {
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = up;
    unlinkat(fd, "d", AT_REMOVEDIR);
  }
  close(fd);
}

// "/d" n times.
std::string nested(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "/d";
  return s;
}

bool isFifo(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

struct Hostile {
  const char* name;
  // Makes the case in its folder; false when this system cannot (said why).
  std::function<bool(const TempDir& t)> make;
  std::vector<std::string> args;
  int status;
  std::string said;  // on standard error, or standard output for check
  // What must hold after the run, and the clearing up TempDir cannot do.
  std::function<void(const TempDir& t)> after = nullptr;
};

const Hostile hostileCases[] = {
    // ---- special and huge files read as the game's
    {"check: the map a FIFO", [](const TempDir& t) { copyGame(t); makeFifo(t / "game/map/rpg.map"); return true; },
     {"check", "T/game"}, 1, "T/game/map/rpg.map: error: a FIFO, not a regular file: refused, nothing is read"},
    {"check: the map a link to the zero device",
     [](const TempDir& t) { copyGame(t); linkToZero(t / "game/map/rpg.map"); return true; },
     {"check", "T/game"}, 1, "T/game/map/rpg.map: error: a character device, not a regular file"},
    {"check: the map a sparse file of 3 GiB",
     [](const TempDir& t) { copyGame(t); makeSparse(t / "game/map/rpg.map"); return true; },
     {"check", "T/game"}, 1,
     "T/game/map/rpg.map: error: 3221225472 bytes, more than an image file can be (65542): refused, nothing is read"},
    {"check: the link table a FIFO", [](const TempDir& t) { copyGame(t); makeFifo(t / "game/map/rpg.lnk"); return true; },
     {"check", "T/game"}, 1, "T/game/map/rpg.lnk: error: a FIFO, not a regular file"},
    {"check: a save a link to the zero device",
     [](const TempDir& t) { copyGame(t); linkToZero(t / "game/saves/1.sav"); return true; },
     {"check", "T/game"}, 1, "T/game/saves/1.sav: error: a character device, not a regular file"},
    {"check: bytes after the map's data",
     [](const TempDir& t) { copyGame(t); appendBytes(t / "game/map/rpg.map", 100); return true; },
     {"check", "T/game"}, 0, "T/game/map/rpg.map: warning: 100 bytes after its data part, which the game never reads"},
    {"check: bytes after the link table's records",
     [](const TempDir& t) { copyGame(t); appendBytes(t / "game/map/rpg.lnk", 12); return true; },
     {"check", "T/game"}, 0, "T/game/map/rpg.lnk: warning: 12 bytes after its data part, which the game never reads"},
    {"world: the palette a FIFO", [](const TempDir& t) { copyGame(t); makeFifo(t / "game/palettes/rpg.pal"); return true; },
     {"world", "T/game", "T/w.png"}, 1, "T/game/palettes/rpg.pal: a FIFO, not a regular file: refused, nothing is read",
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "w.png")); }},
    {"world: the tile sheet a link to the zero device",
     [](const TempDir& t) { copyGame(t); linkToZero(t / "game/map/rpg.pmp"); return true; },
     {"world", "T/game", "T/w.png"}, 1, "T/game/map/rpg.pmp: a character device, not a regular file"},
    {"world: the map a sparse file of 3 GiB",
     [](const TempDir& t) { copyGame(t); makeSparse(t / "game/map/rpg.map"); return true; },
     {"world", "T/game", "T/w.png"}, 1, "T/game/map/rpg.map: 3221225472 bytes, more than an image file can be (65542)"},
    {"unpack: a sparse extra file of 3 GiB",
     [](const TempDir& t) { copyGame(t); makeSparse(t / "game/extra.bin"); return true; },
     {"unpack", "T/game", "T/src"}, 1,
     "T/game/extra.bin: 3221225472 bytes, more than the 67108864 rpgtool reads of a file: refused, nothing is read",
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "src")); }},
    {"unpack: a FIFO in the game", [](const TempDir& t) { copyGame(t); makeFifo(t / "game/saves/2.sav"); return true; },
     {"unpack", "T/game", "T/src"}, 1, "T/game/saves/2.sav: a FIFO, neither a file nor a folder: refused"},
    {"pack: a sparse source of 3 GiB",
     [](const TempDir& t) { copySources(t); makeSparse(t / "src/saves/9.sav"); return true; },
     {"pack", "T/src", "T/game"}, 1, "T/src/saves/9.sav: 3221225472 bytes, more than the 67108864 rpgtool reads",
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "game")); }},
    // ---- folders nested without end
    {"unpack: 20,000 nested folders",
     [](const TempDir& t) { copyGame(t); nestFolders(t / "game/extra", 20000); return true; },
     {"unpack", "T/game", "T/src"}, 1, "T/game/extra" + nested(64) + ": 65 folders deep: refused, rpgtool reads folders at most 64 deep",
     [](const TempDir& t) {
       EXPECT_FALSE(fileExists(t / "src"));
       removeNested(t / "game/extra");
     }},
    {"pack: sources 20,000 folders deep",
     [](const TempDir& t) { copySources(t); nestFolders(t / "src", 20000); return true; },
     {"pack", "T/src", "T/game"}, 1, "65 folders deep: refused, rpgtool reads folders at most 64 deep",
     [](const TempDir& t) {
       EXPECT_FALSE(fileExists(t / "game"));
       removeNested(t / "src");
     }},
    {"pack: sources 64 folders deep are read",
     [](const TempDir& t) { copySources(t); nestFolders(t / "src/extra", 63); return true; },
     {"pack", "T/src", "T/game"}, 0, "",
     [](const TempDir& t) {
       EXPECT_TRUE(fs::is_directory(t / "game/extra" + nested(63)));
     }},
    // ---- outputs that are not files
    {"world: OUT a FIFO", [](const TempDir& t) { makeFifo(t / "w.png"); return true; },
     {"world", demoGame, "T/w.png"}, 1,
     "T/w.png: a FIFO, not a regular file: refused, rpgtool replaces only a file or makes a new one",
     [](const TempDir& t) { EXPECT_TRUE(isFifo(t / "w.png")) << "the FIFO stays"; }},
    {"world: OUT a device node",
     [](const TempDir& t) {
       if (mknod((t / "w.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
       std::printf("no device node can be made here: %s\n", std::strerror(errno));
       return false;
     },
     {"world", demoGame, "T/w.png"}, 1, "T/w.png: a character device, not a regular file: refused",
     [](const TempDir& t) {
       struct stat st{};
       ASSERT_EQ(lstat((t / "w.png").c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node stays";
     }},
    {"world: OUT a link", [](const TempDir& t) {
       writeFile(t.path(), "mine.png", std::string("mine"));
       fs::create_symlink(t / "mine.png", t / "w.png");
       return true;
     },
     {"world", demoGame, "T/w.png"}, 1, "T/w.png: a symbolic link, not a regular file: refused",
     [](const TempDir& t) {
       EXPECT_TRUE(fs::is_symlink(t / "w.png"));
       EXPECT_EQ(readText(t / "mine.png"), "mine");
     }},
};

TEST(RpgToolHostile, EachCaseIsRefusedByNameOrDoneInBoundedMemory) {
  for (const Hostile& c : hostileCases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    if (!c.make(t)) continue;
    std::vector<std::string> argv = {toolPath("rpgtool")};
    for (const auto& a : c.args) argv.push_back(inCase(t, a));
    ToolRunOptions options;
    options.memoryLimit = std::size_t{512} << 20;
    options.watchdogSeconds = 60;
    ToolRun r = runTool(argv, options);
    EXPECT_EQ(r.status, c.status) << r.error << r.output;
    std::string said = inCase(t, c.said);
    if (!said.empty()) {
      EXPECT_NE((r.error + r.output).find(said), std::string::npos) << r.error << r.output;
    }
    if (c.after) c.after(t);
  }
}

// ---- the command line

struct Words {
  std::vector<std::string> args;  // "T/" the case's folder, which is the current one
  int status;
  std::string said;     // on standard error (or output, for check); "" nothing there
  std::string printed;  // on standard output
  bool oneLine = false;  // standard error is that one line
  bool toFull = false;   // standard output is /dev/full
  std::function<void(const TempDir& t)> after = nullptr;
};

const Words wordCases[] = {
    {{"new", "--help"}, 0, "", "usage: rpgtool new DIR\n", false, false,
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "--help")); }},
    {{"unpack", demoGame, "-v"}, 2, "rpgtool: unknown option \"-v\" of unpack (rpgtool unpack --help shows its usage)\n",
     "", true, false, [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "-v")); }},
    {{"check", "--help"}, 0, "", "usage: rpgtool check GAME_DIR\n"},
    {{"check", demoGame, "-q"}, 2, "rpgtool: unknown option \"-q\" of check (rpgtool check --help shows its usage)\n", "", true},
    {{"pack", "--help", "nonsense"}, 0, "", "usage: rpgtool pack SRC_DIR GAME_DIR\n"},
    {{"unpack", demoGame, "--", "-v"}, 0, "", "", false, false,
     [](const TempDir& t) { EXPECT_TRUE(fileExists(t / "-v/map/rpg.map.txt")) << "-- ends the options"; }},
    {{"-V"}, 0, "", std::string("rpgtool ") + RPG_VERSION + "\n"},
    {{"--version"}, 0, "", std::string("rpgtool ") + RPG_VERSION + "\n"},
    {{"--verbose"}, 2, "rpgtool: unknown option \"--verbose\" (rpgtool --help lists the options)\n", "", true},
    {{"frobnicate", "x"}, 2, "rpgtool: unknown command \"frobnicate\" (rpgtool --help lists the commands)\n", "", true},
    {{"pack", "only-one"}, 2, "rpgtool: pack SRC_DIR GAME_DIR: 2 names wanted, 1 given (rpgtool pack --help shows its usage)\n",
     "", true},
    {{"check"}, 2, "rpgtool: check GAME_DIR: 1 name wanted, 0 given (rpgtool check --help shows its usage)\n", "", true},
    {{"--version", "extra"}, 2, "rpgtool: --version takes nothing after it: \"extra\"\n", "", true},
    {{}, 2, "rpgtool: a command is wanted\nusage: rpgtool unpack GAME_DIR SRC_DIR\n", ""},
    {{"unpack", demoGame, ""}, 2, "rpgtool: unpack: SRC_DIR is an empty name\n", "", true},
    {{"world", "T/nope", "T/w.png"}, 1, "rpgtool: T/nope: not a game directory: no such folder\n", "", true},
    {{"check", "T/nope"}, 1, "T/nope: error: not a game directory: no such folder\n", ""},
    {{"check", "T/notes.txt"}, 1, "T/notes.txt: error: not a game directory: a regular file, not a folder\n", ""},
    {{"--help"}, 1, "rpgtool: standard output: cannot write: No space left on device\n", "", true, true},
    {{"--version"}, 1, "rpgtool: standard output: cannot write: No space left on device\n", "", true, true},
    {{"check", demoGame}, 1, "rpgtool: standard output: cannot write: No space left on device\n", "", true, true},
    {{"world", "--help"}, 1, "rpgtool: standard output: cannot write: No space left on device\n", "", true, true},
};

TEST(RpgToolCommandLine, EachWordIsANameOrAnOptionAndEachMistakeIsSaid) {
  for (const Words& c : wordCases) {
    std::string shown;
    for (const auto& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("rpgtool" + shown + (c.toFull ? " > /dev/full" : ""));
    TempDir t;
    writeFile(t.path(), "notes.txt", std::string("not a game\n"));
    std::vector<std::string> argv = {toolPath("rpgtool")};
    for (const auto& a : c.args) argv.push_back(inCase(t, a));
    ToolRunOptions options;
    options.cwd = t.path();
    options.watchdogSeconds = 60;
    if (c.toFull) options.outputTo = "/dev/full";
    ToolRun r = runTool(argv, options);
    EXPECT_EQ(r.status, c.status) << r.error << r.output;
    std::string said = inCase(t, c.said), printed = inCase(t, c.printed);
    if (c.oneLine) {
      EXPECT_EQ(r.error, said);
    } else if (!said.empty()) {
      EXPECT_NE((r.error + r.output).find(said), std::string::npos) << r.error << r.output;
    }
    if (!printed.empty()) {
      EXPECT_EQ(r.output.substr(0, printed.size()), printed) << r.output;
      EXPECT_EQ(r.error, "");
    }
    if (c.after) c.after(t);
  }
}

}  // namespace
