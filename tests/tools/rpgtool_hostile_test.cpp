// rpgtool against what a hostile user or a careless script hands it: special
// files and huge ones in place of the game's, folders nested without end,
// outputs that are something else than a file.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/kills.h"
#include "tests/support/process.h"
#include "tests/support/smalldisk.h"
#include "tests/tools/tools_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built rpgtool as a separate process in temporary folders and judges it by exit status,
// messages and what is left on the disk. Two tables drive the first tests: each row prepares a
// folder, gives the words of the command and checks the result, with "T/" replaced by the row's
// folder through inCase. The later tests run the tool many times at once, kill it part way, and
// let its disk fill up. They compare snapshots of whole folders, taken by entries, everything and
// hidden, with reference runs that nothing disturbed.
const std::string demoSources = std::string(RPG_SOURCE_DIR) + "/demo/game";

// "T/" in a word or a message stands for the case's own folder.
std::string inCase(const TempDir& t, const std::string& word) {
  std::string out;
  // Copies the text up to each "T/" and puts the folder's path in its place: "T/game" gives the
  // path, a slash and "game". The two letters match anywhere, also in the middle of a message, so
  // a row must not hold them for another reason. An empty word stays empty.
  for (std::size_t at = 0; at < word.size();) {
    std::size_t next = word.find("T/", at);
    // With no further "T/" the rest of the word is copied, and at then passes the end, which stops
    // the loop.
    if (next == std::string::npos) next = word.size();
    out += word.substr(at, next - at);
    if (next < word.size()) out += t.path() + "/";
    at = next + 2;
  }
  return out;
}

// The cases spoil their game, so each works on a copy and the demo stays as it is for the others.
void copyGame(const TempDir& t) { fs::copy(demoGame, t / "game", fs::copy_options::recursive); }
void copySources(const TempDir& t) { fs::copy(demoSources, t / "src", fs::copy_options::recursive); }

// mkfifo fails on a name that exists, so the old file goes first. Removing a name that is not
// there is no error, which lets the same helper make a new w.png.
void makeFifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}
// A read of the zero device never reaches an end, so a tool that reads until the end of the file
// would fill its memory.
void linkToZero(const std::string& path) {
  fs::remove(path);
  fs::create_symlink("/dev/zero", path);
}
// A file of 3 GiB that takes no room: its first bytes, then a hole.
void makeSparse(const std::string& path) {
  Bytes head = readFile(path);
  // Exactly 7 bytes are kept: a longer file is cut, a shorter one filled up with 0xFD.
  head.resize(7, 0xFD);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
  // 3 << 30 is 3221225472, the size the expected messages quote. It does not fit a 32-bit int,
  // hence the off_t.
  ASSERT_EQ(ftruncate(fd, off_t{3} << 30), 0);
  close(fd);
}
// The added bytes keep the file's own data whole in front, so the case is about the length alone.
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
  // Each step opens the next folder relative to the current one and then closes the current one.
  // At most two descriptors are open at a time, so 20,000 levels do not run into the limit on open
  // files, and no path is longer than "d".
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
  // A folder that cannot be opened leaves nothing to remove here.
  if (fd < 0) return;
  int depth = 0;
  // Goes down until there is no further "d" and counts the levels. O_NOFOLLOW keeps the walk from
  // leaving the tree through a link.
  for (int next; (next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW)) >= 0; ++depth) {
    close(fd);
    fd = next;
  }
  // Climbs back and removes each folder from its parent, deepest first, as AT_REMOVEDIR takes only
  // an empty folder. With depth 3 it starts in d/d/d, steps to d/d and removes the last d there.
  // The folder dir itself stays.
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

// lstat looks at the name itself, so a link that leads to a FIFO does not count as one.
bool isFifo(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// One run of the tool and what it must lead to. The table fills the members by position, so a new
// member belongs at the end, with a default, or else each row has to change.
struct Hostile {
  const char* name;
  // Makes the case in its folder; false when this system cannot (said why).
  std::function<bool(const TempDir& t)> make;
  std::vector<std::string> args;
  // In the table, 1 goes with a file or folder that cannot be used, and 2 with an output that
  // would fall on or inside the input. A warning alone keeps 0.
  int status;
  // A part of the message is enough. Empty means that the text is not looked at.
  std::string said;  // on standard error, or standard output for check
  // What must hold after the run, and the clearing up TempDir cannot do.
  std::function<void(const TempDir& t)> after = nullptr;
  std::string cwd = "";  // "T/..." the folder it runs in
  // Octal, as the shell writes it. The modes expected in after are worked out from it.
  int umask = 022;
};

// The value for a name that cannot be looked up lies above the 07777 mask, so it can never equal a
// real mode. A comparison with 0, as under umask 0777, therefore still tells a file without
// permissions from none at all.
mode_t modeOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

// Names in dir that start with a dot: a temporary left behind.
std::vector<std::string> hidden(const std::string& dir) {
  // The names come back with dir in front, so a failed comparison prints where the temporary lies.
  // Folders below dir are searched too.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') out.push_back(e.path().string());
  return out;
}

// The rows use demoSources while the table is being built at program start. Objects of one source
// file are initialised from top to bottom, so that string has to stay above the table.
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
       // The folder extra is the first level below the game, so extra and 64 times "d" make the 65
       // levels the message names. The refusal must come before the output folder is made.
       EXPECT_FALSE(fileExists(t / "src"));
       removeNested(t / "game/extra");
     }},
    {"pack: sources 20,000 folders deep",
     [](const TempDir& t) { copySources(t); nestFolders(t / "src", 20000); return true; },
     {"pack", "T/src", "T/game"}, 1, "65 folders deep: refused, rpgtool reads folders at most 64 deep",
     [](const TempDir& t) {
       // Here the chain hangs directly under src, so removeNested takes away the "d" folders and
       // leaves the copied sources for TempDir.
       EXPECT_FALSE(fileExists(t / "game"));
       removeNested(t / "src");
     }},
    {"pack: sources 64 folders deep are read",
     [](const TempDir& t) { copySources(t); nestFolders(t / "src/extra", 63); return true; },
     {"pack", "T/src", "T/game"}, 0, "",
     [](const TempDir& t) {
       // The counterpart at the limit: extra and 63 times "d" are 64 levels, which are still read.
       // The folders hold no files, so this also shows that empty ones are carried over into the
       // game.
       EXPECT_TRUE(fs::is_directory(t / "game/extra" + nested(63)));
     }},
    // ---- outputs that are not files
    {"world: OUT a FIFO", [](const TempDir& t) { makeFifo(t / "w.png"); return true; },
     {"world", demoGame, "T/w.png"}, 1,
     "T/w.png: a FIFO, not a regular file: refused, rpgtool replaces only a file or makes a new one",
     [](const TempDir& t) { EXPECT_TRUE(isFifo(t / "w.png")) << "the FIFO stays"; }},
    {"world: OUT a device node",
     [](const TempDir& t) {
       // Making a device node needs a privilege that an ordinary user lacks. The reason is printed
       // and false makes the test pass over this row, so it does not fail there.
       if (mknod((t / "w.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
       std::printf("no device node can be made here: %s\n", std::strerror(errno));
       return false;
     },
     {"world", demoGame, "T/w.png"}, 1, "T/w.png: a character device, not a regular file: refused",
     [](const TempDir& t) {
       // lstat again, to see the node itself. Had the tool put a new file in its place, the type
       // would now be a regular file.
       struct stat st{};
       ASSERT_EQ(lstat((t / "w.png").c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device node stays";
     }},
    {"world: OUT a link", [](const TempDir& t) {
       writeFile(t.path(), "mine.png", std::string("mine"));
       // Following the link would overwrite mine.png, and replacing the name would lose the link.
       // The two checks after the run tell these apart.
       fs::create_symlink(t / "mine.png", t / "w.png");
       return true;
     },
     {"world", demoGame, "T/w.png"}, 1, "T/w.png: a symbolic link, not a regular file: refused",
     [](const TempDir& t) {
       EXPECT_TRUE(fs::is_symlink(t / "w.png"));
       EXPECT_EQ(readText(t / "mine.png"), "mine");
     }},
    // ---- outputs over inputs
    {"pack: the sources into themselves", [](const TempDir& t) { copySources(t); return true; },
     {"pack", "T/src", "T/src"}, 2, "rpgtool: T/src: the same folder as the sources T/src: refused, nothing is written\n",
     [](const TempDir& t) { EXPECT_TRUE(treeContents(t / "src") == treeContents(demoSources)); }},
    {"pack: into a folder inside the sources", [](const TempDir& t) { copySources(t); return true; },
     {"pack", "T/src/", "T/src/new/game"}, 2, "rpgtool: T/src/new/game: inside the sources T/src: refused, nothing is written\n",
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "src/new")); }},
    {"unpack: into a folder inside the game", [](const TempDir& t) { copyGame(t); return true; },
     {"unpack", "T/game", "T/game/src"}, 2, "rpgtool: T/game/src: inside the game T/game: refused, nothing is written\n",
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "game/src")); }},
    {"world: OUT the game's palette", [](const TempDir& t) { copyGame(t); return true; },
     {"world", "T/game", "T/game/palettes/rpg.pal"}, 2,
     "rpgtool: T/game/palettes/rpg.pal: the same file as the game's file T/game/palettes/rpg.pal: refused, nothing is written\n",
     [](const TempDir& t) { EXPECT_EQ(readFile(t / "game/palettes/rpg.pal"), readFile(demoGame + "/palettes/rpg.pal")); }},
    {"world: OUT a second name of the map",
     [](const TempDir& t) {
       copyGame(t);
       // A hard link is the same file under another path, so comparing names would not find the
       // clash. The message must name the game's file that w.png really is.
       fs::create_hard_link(t / "game/map/rpg.map", t / "w.png");
       return true;
     },
     {"world", "T/game", "T/w.png"}, 2, "rpgtool: T/w.png: the same file as the game's file T/game/map/rpg.map: refused",
     [](const TempDir& t) { EXPECT_EQ(readFile(t / "w.png"), readFile(demoGame + "/map/rpg.map")); }},
    // ---- where and how the outputs are made
    {"unpack: into the current folder, empty", [](const TempDir& t) { fs::create_directory(t / "here"); return true; },
     {"unpack", demoGame, "."}, 0, "",
     [](const TempDir& t) {
       // The expected files are the demo's own sources, so unpacking the demo game has to give
       // them back byte for byte.
       for (const auto& [name, bytes] : treeContents(demoSources))
         EXPECT_TRUE(readFile(t / "here/" + name) == bytes) << name;
       // Searches the folder above "here" as well, so that a temporary left beside the output is
       // found and not just one inside it.
       EXPECT_EQ(hidden(t.path()), std::vector<std::string>{});
     },
     "T/here"},
    // The demo carrying a program of its own, which stays executable.
    {"unpack: modes left to the umask (077)",
     [](const TempDir& t) {
       copyGame(t);
       // copy_file takes the permission bits along, so the copy in the game is executable like the
       // built program.
       fs::copy_file(std::string(RPG_BUILD_DIR) + "/programs/fight", t / "game/fight");
       return true;
     },
     {"unpack", "T/game", "T/src"}, 0, "",
     [](const TempDir& t) {
       // Folders start from 0777 and plain files from 0666, and the umask takes its bits away:
       // 0777 & ~077 is 0700 and 0666 & ~077 is 0600. The program keeps its execute bit and so
       // comes to 0700.
       EXPECT_EQ(modeOf(t / "src"), 0700u);
       EXPECT_EQ(modeOf(t / "src/map"), 0700u);
       EXPECT_EQ(modeOf(t / "src/map/rpg.map.txt"), 0600u);
       EXPECT_EQ(modeOf(t / "src/fight"), 0700u);
     },
     "", 077},
    {"unpack: modes left to the umask (0777), nothing hidden left", [](const TempDir&) { return true; },
     {"unpack", demoGame, "T/src"}, 0, "",
     [](const TempDir& t) {
       // 0777 & ~0777 leaves no permission at all. The folder's mode has to be read before the
       // next line, which changes it so that the test can look inside.
       EXPECT_EQ(modeOf(t / "src"), 0u);
       fs::permissions(t / "src", fs::perms::owner_all);
       EXPECT_EQ(modeOf(t / "src/map/rpg.map.txt"), 0u);
       EXPECT_EQ(hidden(t.path()), std::vector<std::string>{});
     },
     "", 0777},
    {"new: modes left to the umask (077)", [](const TempDir&) { return true; },
     {"new", "T/mine"}, 0, "",
     [](const TempDir& t) {
       // The same sums as for unpack: 0700 for the folder, 0600 for a file that is not a program.
       EXPECT_EQ(modeOf(t / "mine"), 0700u);
       EXPECT_EQ(modeOf(t / "mine/README.md"), 0600u);
     },
     "", 077},
    {"world: modes left to the umask (077)", [](const TempDir&) { return true; },
     {"world", demoGame, "T/w.png"}, 0, "", [](const TempDir& t) { EXPECT_EQ(modeOf(t / "w.png"), 0600u); }, "", 077},
    {"pack into a game: modes left to the umask (002)", [](const TempDir& t) { copyGame(t); return true; },
     {"pack", demoSources, "T/game"}, 0, "",
     [](const TempDir& t) {
       // The map was in the game before the run, and still its mode is the one this umask gives:
       // 0666 & ~002 = 0664.
       EXPECT_EQ(modeOf(t / "game/map/rpg.map"), 0664u);
       EXPECT_EQ(hidden(t / "game"), std::vector<std::string>{});
     },
     "", 002},
};

TEST(RpgToolHostile, EachCaseIsRefusedByNameOrDoneInBoundedMemory) {
  for (const Hostile& c : hostileCases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    // A row that cannot be set up on this system is passed over, and the rest still run.
    if (!c.make(t)) continue;
    std::vector<std::string> argv = {toolPath("rpgtool")};
    for (const auto& a : c.args) argv.push_back(inCase(t, a));
    ToolRunOptions options;
    // 512 MiB is far below the 3 GiB of the sparse files, so reading one whole into memory fails
    // under this limit instead of passing slowly.
    options.memoryLimit = std::size_t{512} << 20;
    // Opening a FIFO for reading blocks until a writer comes, and none does here. The time limit
    // turns such a wait into a failed row.
    options.watchdogSeconds = 60;
    options.cwd = inCase(t, c.cwd);
    options.umask = c.umask;
    ToolRun r = runTool(argv, options);
    // EXPECT, not ASSERT: a wrong status must not end the test before after has run, as that also
    // removes the folders nested too deep for TempDir.
    EXPECT_EQ(r.status, c.status) << r.error << r.output;
    std::string said = inCase(t, c.said);
    if (!said.empty()) {
      // Both streams are searched, because check reports its findings on standard output and the
      // other commands on standard error.
      EXPECT_NE((r.error + r.output).find(said), std::string::npos) << r.error << r.output;
    }
    if (c.after) c.after(t);
  }
}

// ---- the command line

struct Words {
  // Without the program's name, which the test puts in front. The row with no words at all thus
  // runs the bare tool.
  std::vector<std::string> args;  // "T/" the case's folder, which is the current one
  int status;
  std::string said;     // on standard error (or output, for check); "" nothing there
  // Only the beginning of the output has to match, so a usage text may go on after the line given
  // here.
  std::string printed;  // on standard output
  // Then standard error must equal said to the last character, newline included. Otherwise said
  // only has to occur somewhere.
  bool oneLine = false;  // standard error is that one line
  // Each write to this device fails with "No space left on device", which shows whether the tool
  // notices that its output was lost.
  bool toFull = false;   // standard output is /dev/full
  std::function<void(const TempDir& t)> after = nullptr;
};

// In these rows a mistake in the words gives 2, and a well-formed command that then fails gives 1.
// Rows with an option-like name, such as -v, also look at the disk: without "--" it must not
// become a folder, after "--" it must.
const Words wordCases[] = {
    {{"new", "--help"}, 0, "", "usage: rpgtool new [--programs=LIST] DIR\n", false, false,
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "--help")); }},
    {{"new", "--programs=c", "T/g"}, 0, "", "", false, false,
     [](const TempDir& t) {
       // Both sides are checked, since a tool that ignored the option's value could still write
       // the file asked for.
       EXPECT_TRUE(fileExists(t / "g/programs/fight.c"));
       EXPECT_FALSE(fileExists(t / "g/programs/stats.py"));
     }},
    {{"new", "T/g", "--programs", "python"}, 0, "", "", false, false,
     [](const TempDir& t) {
       // Here the option stands after the folder and its value is a word of its own. It must work
       // as --programs=python does in front.
       EXPECT_TRUE(fileExists(t / "g/programs/stats.py"));
       EXPECT_FALSE(fileExists(t / "g/programs/fight.c"));
     }},
    {{"new", "--programs=pascal", "T/g"}, 2,
     "rpgtool: --programs: \"pascal\" is none of c, python (a list: --programs=c,python)\n", "", true, false,
     [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "g")); }},
    {{"new", "T/g", "--programs"}, 2, "rpgtool: --programs wants a value (rpgtool new --help shows its usage)\n", "",
     true, false, [](const TempDir& t) { EXPECT_FALSE(fileExists(t / "g")); }},
    {{"new", "--programs=c", "--programs=python", "T/g"}, 2, "rpgtool: --programs is given twice\n", "", true},
    {{"new", "--programs=", "T/g"}, 2, "rpgtool: --programs has an empty value\n", "", true},
    {{"new", "--", "--programs=c"}, 0, "", "", false, false,
     [](const TempDir& t) { EXPECT_TRUE(fileExists(t / "--programs=c/README.md")) << "-- ends the options"; }},
    {{"check", "--programs=c", demoGame}, 2,
     "rpgtool: unknown option \"--programs=c\" of check (rpgtool check --help shows its usage)\n", "", true},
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
    // The brackets keep an empty word visible in the trace, where it shows as [].
    for (const auto& a : c.args) shown += " [" + a + "]";
    SCOPED_TRACE("rpgtool" + shown + (c.toFull ? " > /dev/full" : ""));
    TempDir t;
    // One row gives this file to check in place of a game folder. It is there for the other rows
    // too and does not matter to them.
    writeFile(t.path(), "notes.txt", std::string("not a game\n"));
    std::vector<std::string> argv = {toolPath("rpgtool")};
    for (const auto& a : c.args) argv.push_back(inCase(t, a));
    ToolRunOptions options;
    // Names without a path, such as -v or --help, end up in the row's folder. There after can look
    // for them and TempDir removes them.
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
    // A row that expects output also expects silence on standard error. Rows writing to /dev/full
    // leave printed empty, as there is nothing to read back.
    if (!printed.empty()) {
      EXPECT_EQ(r.output.substr(0, printed.size()), printed) << r.output;
      EXPECT_EQ(r.error, "");
    }
    if (c.after) c.after(t);
  }
}

// ---- runs side by side

// Runs each argv at once and waits for them all.
std::vector<ToolRun> runTogether(const std::vector<std::vector<std::string>>& argvs) {
  // The results have their full size before a thread starts. Each thread writes its own element
  // only, so no lock is needed, but the vector must not grow while they run.
  std::vector<ToolRun> runs(argvs.size());
  std::vector<std::thread> threads;
  // i is captured by value: by reference, a thread could see the number of a later round. The rest
  // is captured by reference and lives until the joins.
  for (std::size_t i = 0; i < argvs.size(); ++i)
    threads.emplace_back([&, i] {
      ToolRunOptions options;
      options.watchdogSeconds = 120;
      runs[i] = runTool(argvs[i], options);
    });
  // All threads have to end before runs is returned, as they write into it.
  for (auto& t : threads) t.join();
  return runs;
}

TEST(RpgToolSideBySide, RunsOnOneOutputAllSucceedAndTheLastWins) {
  const struct {
    const char* name;
    std::function<void(const TempDir& t)> make;
    std::vector<std::string> args;
    int runs;
    std::string output;  // what every run makes: its files equal the build's game's
  } cases[] = {
      {"12 worlds into one picture", [](const TempDir&) {}, {"world", demoGame, "T/w.png"}, 12, "T/w.png"},
      {"8 packs into one game", [](const TempDir& t) { copyGame(t); }, {"pack", demoSources, "T/game"}, 8, "T/game"},
      {"8 packs into one new game", [](const TempDir&) {}, {"pack", demoSources, "T/game"}, 8, "T/game"},
  };
  // One undisturbed run of each command gives the files that the crowded runs are measured
  // against.
  TempDir reference;
  ASSERT_EQ(runTool({toolPath("rpgtool"), "world", demoGame, reference / "w.png"}).status, 0);
  ASSERT_EQ(runTool({toolPath("rpgtool"), "pack", demoSources, reference / "game"}).status, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    c.make(t);
    std::vector<std::string> argv = {toolPath("rpgtool")};
    for (const auto& a : c.args) argv.push_back(inCase(t, a));
    // All runs of a case get the same words and so the same output name. Each must succeed: none
    // may fail because another was there first or replaced a file under it.
    for (const ToolRun& r : runTogether(std::vector<std::vector<std::string>>(c.runs, argv)))
      EXPECT_EQ(r.status, 0) << r.error;
    std::string out = inCase(t, c.output);
    if (fs::is_directory(out)) {
      // Goes by the names a pack into a new folder makes. Other files of the copied game, which a
      // pack does not write, are not compared.
      for (const auto& [name, bytes] : treeContents(reference / "game"))
        EXPECT_TRUE(readFile(out + "/" + name) == bytes) << name;
      EXPECT_EQ(hidden(out), std::vector<std::string>{});
    } else {
      EXPECT_TRUE(readFile(out) == readFile(reference / "w.png"));
    }
    // Looks through the whole case folder, because a temporary may also lie beside the output.
    EXPECT_EQ(hidden(t.path()), std::vector<std::string>{}) << "no temporary left";
  }
}

// ---- killed

// Every entry below dir, hidden ones too: what a file holds (when it is
// one of only, given), and the mode.
struct Entry {
  bool folder = false;
  Bytes bytes;
  mode_t mode = 0;
};
// Names are relative to dir, so that snapshots of different folders can be compared by key. With
// only given, a file it does not list still gets its entry and mode, but its bytes stay empty and
// must not be compared.
std::map<std::string, Entry> entries(const std::string& dir, const std::map<std::string, Entry>* only = nullptr) {
  std::map<std::string, Entry> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    Entry entry;
    entry.folder = e.is_directory();
    std::string name = fs::relative(e.path(), dir).string();
    if (!entry.folder && (!only || only->count(name))) entry.bytes = readFile(e.path().string());
    // Taken with lstat through modeOf, for folders as well as files.
    entry.mode = modeOf(e.path().string());
    out[name] = std::move(entry);
  }
  return out;
}

// A name of rpgtool's temporaries: ".NAME.rpgtool-PID-XXXXXX".
bool isTemporary(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  std::size_t tag = name.rfind(".rpgtool-");
  // The length is tested first, as size() - 7 would wrap around for a shorter name. In
  // ".rpg.map.rpgtool-42-aB3xYz", 26 characters long, the tag is at 8 and the digits start at 17.
  // The first character that is no digit is at 19, which is 26 - 7, the dash before the last six.
  return name.size() > 8 && name[0] == '.' && tag != std::string::npos && tag > 0 &&
         name[name.size() - 7] == '-' && name.find_first_not_of("0123456789", tag + 9) == name.size() - 7;
}

// A pack into an existing game killed at moments spread over its run
// leaves each file the old one or the new one, whole, and nothing else but
// its temporaries; the next pack removes those and leaves the game as a
// pack never killed does, modes included.
TEST(RpgToolKilled, APackKilledAnywhereLeavesEachFileOldOrNewAndTheNextPackClearsUp) {
  TempDir scratch(scratchBase());
  // The new sources: the map changed, and a file in a folder the game lacks.
  fs::copy(demoSources, scratch / "src", fs::copy_options::recursive);
  // Overwrites the first character of the map's text with "1". The assertion on map/rpg.map below
  // makes sure that this really changes the packed map. Without a difference, old and new could
  // not be told apart after a kill.
  writeFile(scratch.path(), "src/map/rpg.map.txt", readText(scratch / "src/map/rpg.map.txt").replace(0, 1, "1"));
  writeFile(scratch.path(), "src/notes/new.raw", std::string("a file of a new folder\n"));
  fs::copy(demoGame, scratch / "old", fs::copy_options::recursive);
  fs::copy(demoGame, scratch / "new", fs::copy_options::recursive);
  const std::string rpgtool = toolPath("rpgtool");
  auto started = std::chrono::steady_clock::now();
  // This undisturbed pack has two uses: it makes the "new" tree that the end result is compared
  // with, and its duration is the span over which the kills are spread.
  ASSERT_EQ(waitRun(startProgram(rpgtool.c_str(), {"pack", scratch / "src", scratch / "new"}, scratch.path())), 0)
      << readText(scratch / ".err");
  const auto runTime = std::chrono::steady_clock::now() - started;
  const std::map<std::string, Entry> old = entries(scratch / "old"), packed = entries(scratch / "new");
  ASSERT_TRUE(old.at("map/rpg.map").bytes != packed.at("map/rpg.map").bytes);
  // The file notes/new stands for the case with no old version: the folder and the file must both
  // be made by the pack.
  ASSERT_TRUE(packed.count("notes/new") && !old.count("notes"));
  // What a pack writes: the rest of the game (its programs) it never opens.
  ASSERT_EQ(runTool({toolPath("rpgtool"), "pack", scratch / "src", scratch / "written"}).status, 0);
  // A pack into a folder that did not exist holds just what a pack writes. This list tells which
  // of the game's files are worth reading after each kill.
  const std::map<std::string, Entry> written = entries(scratch / "written");

  const std::string game = scratch / "game";
  fs::copy(demoGame, game, fs::copy_options::recursive);
  RandomKills killer(20270104, runTime, {SIGKILL});
  constexpr int kills = 200;
  for (int k = 0; k < kills; ++k) {
    SCOPED_TRACE("after kill " + std::to_string(k));
    pid_t pid = startProgram(rpgtool.c_str(), {"pack", scratch / "src", game}, scratch.path());
    ASSERT_GT(pid, 0);
    killer.kill(pid);
    // Passing written spares reading the files a pack never writes, 200 times over. Their bytes
    // are empty in this snapshot, which is why the loop passes over them.
    const std::map<std::string, Entry> now = entries(game, &written);
    for (const auto& [name, e] : now) {
      // Includes the folder notes, which the pack has to make. A mode put right only in a later
      // step would be caught here when the kill falls in between.
      if (e.folder && packed.count(name)) {
        EXPECT_EQ(e.mode, packed.at(name).mode) << name << ", a folder made, has its mode from the start";
      }
      // Three kinds have no content to judge: folders, temporaries, which may be half written, and
      // old files that a pack does not write and entries did not read.
      if (e.folder || isTemporary(name) || (old.count(name) && !written.count(name))) continue;
      // notes/new has no old version, so it can only pass as the new one: once it has its name, it
      // must be complete.
      bool asOld = old.count(name) && old.at(name).bytes == e.bytes;
      bool asNew = packed.count(name) && packed.at(name).bytes == e.bytes;
      EXPECT_TRUE(asOld || asNew) << name << " is neither the old file nor the new one";
    }
    // The old name must exist at each moment. A tool that removed a file before putting the new
    // one there would fail here.
    for (const auto& [name, e] : old) EXPECT_TRUE(now.count(name)) << name << " is gone";
    // The next run starts from the old game again, with whatever this one
    // left beside it: its temporaries, the new folder once it holds one.
    for (const auto& [name, e] : now)
      if (!e.folder && !isTemporary(name) && old.count(name) && old.at(name).bytes != e.bytes)
        writeFile(game, name, old.at(name).bytes);
    // The file goes first, as fs::remove takes only an empty folder. When a temporary still lies
    // in notes, the folder stays, and the next pack meets both. The temporaries are left on
    // purpose, so that the last pack has something to clear up.
    fs::remove(game + "/notes/new");
    if (fs::is_directory(game + "/notes") && fs::is_empty(game + "/notes")) fs::remove(game + "/notes");
  }

  // Run to its end over whatever the killed runs have left.
  ToolRun last = runTool({rpgtool, "pack", scratch / "src", game});
  ASSERT_EQ(last.status, 0) << last.error;
  const std::map<std::string, Entry> end = entries(game);
  // The two loops together show that the trees are equal: this one finds names too many, the next
  // one names lacking and differences in bytes or mode.
  for (const auto& [name, e] : end) EXPECT_TRUE(packed.count(name)) << name << " left behind";
  for (const auto& [name, e] : packed) {
    ASSERT_TRUE(end.count(name)) << name << " missing";
    EXPECT_TRUE(end.at(name).bytes == e.bytes) << name;
    EXPECT_EQ(end.at(name).mode, e.mode) << name;
  }
}

// ---- a full disk

// Every name below dir, hidden ones too, with what each file holds.
std::vector<std::pair<std::string, Bytes>> everything(const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    // The filler's size changes with the room left, so it would make each snapshot differ from the
    // last.
    if (name == ".filler") continue;
    // Folders are listed with empty bytes, so a folder made or lost shows up as well.
    out.emplace_back(name, e.is_regular_file() ? readFile(e.path().string()) : Bytes{});
  }
  // The order in which a folder is read is not fixed. Sorting lets two snapshots be compared with
  // ==.
  std::sort(out.begin(), out.end());
  return out;
}

// A pack into a game on a disk that fills at each of its writes in turn
// (the room left growing a page at a time until the pack fits) leaves the
// game wholly old, says so, and leaves no temporary; the same for unpack
// and world, whose outputs are new.
TEST(RpgToolFullDisk, AFailureAtAnyWriteLeavesTheOldFilesAsTheyWere) {
  TempDir t, disk;
  std::string why = mountSmallDisk(disk.path(), std::size_t{4} << 20);
  // Without the right to mount, the test is skipped with the reason. Going on would fill the disk
  // that holds the temporary folder.
  if (!why.empty()) GTEST_SKIP() << why;
  // The sources changed in a picture and the map, packed over the old game.
  copySources(t);
  writeFile(t.path(), "src/map/rpg.map.txt", readText(t / "src/map/rpg.map.txt").replace(0, 1, "1"));
  // The old game is packed from the unchanged sources while the disk still has room, and the
  // snapshot below is taken from it.
  ASSERT_EQ(runTool({toolPath("rpgtool"), "pack", demoSources, disk / "game"}).status, 0);
  writeFile(disk.path(), "w.png", std::string("old picture"));
  const auto old = everything(disk.path());
  struct statvfs v{};
  // The block size is asked of the mounted disk, as the room grows by one block a round. With
  // blocks of 4096 bytes, 399 rounds would reach about 1.6 MB of the 4 MiB.
  ASSERT_EQ(statvfs(disk.path().c_str(), &v), 0);
  bool packed = false;
  int failures = 0;
  for (std::size_t pages = 0; pages < 400 && !packed; ++pages) {
    SCOPED_TRACE(std::to_string(pages) + " pages of room");
    // Set anew before each run, so the failure moves on to a later write from round to round,
    // until the pack fits.
    leaveRoom(disk.path(), pages * v.f_bsize);
    ToolRun r = runTool({toolPath("rpgtool"), "pack", t / "src", disk / "game"});
    if (r.status == 0) {
      packed = true;
      break;
    }
    ++failures;
    EXPECT_EQ(r.status, 1);
    // The / of a folder and a name binds tighter than +, so disk / "game" is joined first and the
    // text is put around it.
    EXPECT_NE(r.error.find("No space left on device (nothing in " + disk / "game" + " was changed)"),
              std::string::npos)
        << r.error;
    // The user should read the name he gave, not that of a temporary the tool was writing at the
    // time.
    EXPECT_EQ(r.error.find("rpgtool-"), std::string::npos) << "a temporary named: " << r.error;
    // ASSERT here, because each further round starts from the old game. Once it is damaged, later
    // results would mean nothing.
    ASSERT_TRUE(everything(disk.path()) == old) << "the game is wholly old, no temporary left: " << r.error;
  }
  EXPECT_TRUE(packed);
  // If the first run had fitted, no failure would have been tested at all and the loop would still
  // have ended well.
  EXPECT_GT(failures, 0) << "the first runs had no room";
  // Gives the room back and takes the filler out of the way before the result is read.
  fs::remove(disk / ".filler");
  EXPECT_TRUE(readFile(disk / "game/map/rpg.map") != readFile(demoGame + "/map/rpg.map")) << "the new map";

  // New outputs on a full disk: nothing left, the old picture kept, the
  // user's names said.
  leaveRoom(disk.path(), 0);
  ToolRun un = runTool({toolPath("rpgtool"), "unpack", demoGame, disk / "src"});
  EXPECT_EQ(un.status, 1);
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the output's name.
  EXPECT_EQ(un.error.rfind("rpgtool: " + disk / "src", 0), 0u) << un.error;
  EXPECT_NE(un.error.find("No space left on device"), std::string::npos) << un.error;
  EXPECT_FALSE(fileExists(disk / "src"));
  ToolRun w = runTool({toolPath("rpgtool"), "world", demoGame, disk / "w.png"});
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(w.error, "rpgtool: " + disk / "w.png" + ": cannot write: No space left on device (the old file stays as it was)\n");
  // The message promises that the old file stays, and this holds it to that.
  EXPECT_EQ(readText(disk / "w.png"), "old picture");
  // The test's own filler is the one hidden file allowed.
  EXPECT_EQ(hidden(disk.path()), std::vector<std::string>{disk / ".filler"});
  fs::remove(disk / ".filler");
  // Has to come before disk goes out of scope, since a folder cannot be removed while something is
  // mounted on it. MNT_DETACH takes the mount out of the tree at once, even when it is still in
  // use.
  umount2(disk.path().c_str(), MNT_DETACH);
}

}  // namespace
