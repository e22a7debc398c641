// Game files on the host: regular files only, whole reads, and the safe
// replacement with what it leaves in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "tests/support/gamedir.h"

namespace {

class FileIoTest : public testing::Test {
 protected:
  // Names passed to the file functions are looked up below this folder, so it is set before each
  // test.
  void SetUp() override { setGameDirectory(dir.path()); }

  std::vector<std::string> entries(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / rel))
      names.push_back(e.path().filename().string());
    // The directory iterator gives no fixed order, so the names are sorted to be comparable with a
    // written list. Names beginning with a dot are listed too.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
};

// Whether the folder's file system has files without a name (O_TMPFILE).
bool unnamedFilesIn(const std::string& folder) {
  // With O_TMPFILE the path names a folder, and the file made there vanishes on close, so the
  // probe leaves nothing behind. A failed open is taken as lack of support.
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// The number of a process that has ended.
long endedProcess() {
  pid_t pid = fork();
  // The child leaves through _exit, so it runs none of the exit handlers or buffered output it
  // shares with the test program.
  if (pid == 0) _exit(0);
  int status = 0;
  // Until it is waited for, an ended child still holds its process number and would look alive to
  // a check by number.
  waitpid(pid, &status, 0);
  return pid;
}

TEST_F(FileIoTest, OnlyRegularFilesOpen) {
  writeFile(dir.path(), "saves/p1.nfo", "record");
  // A plain open of a pipe for reading waits for a writer, so a check made only after such an open
  // would hang here.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
  GameFile file;
  EXPECT_TRUE(openGameFileForReading("SAVES\\P1.NFO", file).ok());
  EXPECT_TRUE(file.isOpen());
  struct Case {
    const char* name;
    FileFault fault;
  };
  // The same GameFile is used throughout: it is open from the successful call above, and a failed
  // open must leave it closed. The upper-case names show that the folded lookup refuses folders
  // and pipes too.
  for (const auto& c : std::vector<Case>{{"saves", FileFault::accessError},
                                         {"pipe", FileFault::accessError},
                                         {"SAVES", FileFault::accessError},
                                         {"PIPE", FileFault::accessError},
                                         {"saves\\none", FileFault::fileNotFound},
                                         {"none\\p1.nfo", FileFault::pathNotFound}}) {
    EXPECT_EQ(openGameFileForReading(c.name, file).fault, c.fault) << c.name;
    EXPECT_FALSE(file.isOpen()) << c.name;
    // Opening for bytes accepts a name that has no file yet, so there the expected fault turns
    // into none. It comes after the reading attempt, which needs the file to be missing.
    EXPECT_EQ(openGameFileForBytes(c.name, file).fault,
              c.fault == FileFault::fileNotFound ? FileFault::none : c.fault)
        << c.name;
  }
}

// A name is opened as written when it stands so, else as the folded lookup
// finds it; nothing is created beside a file of another case, and names
// that leave the game directory are refused with nothing made outside.
TEST_F(FileIoTest, TheNameAsWrittenComesFirstThenTheFoldedOne) {
  struct Case {
    const char* name;
    std::vector<const char*> files;  // each holds its own name
    const char* reads;
  };
  // Covers an exact match, a folded match in either direction, two files that differ only in case,
  // where the exact one wins, and a name with a dot part and a doubled separator.
  const Case cases[] = {
      {"map\\rpg.lnk", {"map/rpg.lnk"}, "map/rpg.lnk"},
      {"map\\rpg.lnk", {"MAP/RPG.LNK"}, "MAP/RPG.LNK"},
      {"MAP\\RPG.LNK", {"Map/Rpg.Lnk"}, "Map/Rpg.Lnk"},
      {"map\\RPG.LNK", {"map/rpg.lnk", "map/RPG.LNK"}, "map/RPG.LNK"},
      {".\\map\\\\rpg.lnk", {"map/rpg.lnk"}, "map/rpg.lnk"},
  };
  for (const auto& c : cases) {
    TempDir game;
    setGameDirectory(game.path());
    // The contents are the file's own path, so the bytes read tell which of two similar files was
    // opened.
    for (const char* f : c.files) writeFile(game.path(), f, f);
    for (bool bytes : {false, true}) {
      GameFile file;
      FileResult r = bytes ? openGameFileForBytes(c.name, file) : openGameFileForReading(c.name, file);
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.reason;
      char got[32] = {};
      std::size_t n = 0;
      ASSERT_TRUE(file.readAt(0, got, sizeof got - 1, n).ok());
      EXPECT_EQ(std::string(got, n), c.reads) << c.name << (bytes ? " for bytes" : "");
    }
    // Opening for bytes could have made a second file under the name as written; an unchanged
    // count shows that it used the one found.
    std::size_t count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(game.path()))
      count += e.is_regular_file();
    EXPECT_EQ(count, c.files.size()) << c.name << ": a file was made";
  }
  // The game folder lies inside another temporary folder that holds x.lnk, so the climbing names
  // would reach a real file if they were followed.
  TempDir outside;
  writeFile(outside.path(), "x.lnk", "outside");
  std::filesystem::create_directory(outside / "game");
  setGameDirectory(outside / "game");
  // The names climb with dots, climb after first going down, start at the root, carry a drive
  // letter, or end in a dot and so name a folder.
  for (std::string name : {std::string("..\\x.lnk"), std::string("map\\..\\..\\x.lnk"),
                           outside / "x.lnk", std::string("c:x.lnk"), std::string("."),
                           std::string("map\\.")}) {
    GameFile file;
    EXPECT_EQ(openGameFileForBytes(name, file).fault, FileFault::pathNotFound) << name;
    EXPECT_EQ(openGameFileForReading(name, file).fault, FileFault::pathNotFound) << name;
  }
  EXPECT_EQ(readText(outside / "x.lnk"), "outside");
  EXPECT_TRUE(std::filesystem::is_empty(outside / "game"));
}

TEST_F(FileIoTest, WholeReadsStopAtTheLimit) {
  writeFile(dir.path(), "a.pic", std::string(10000, 'x') + "end");
  std::string bytes;
  ASSERT_TRUE(readGameFile("a.pic", bytes).ok());
  EXPECT_EQ(bytes.size(), 10003u);
  // Reaching the limit is not a failure: the call succeeds with the first 7 bytes of 10003.
  ASSERT_TRUE(readGameFile("a.pic", bytes, 7).ok());
  EXPECT_EQ(bytes, "xxxxxxx");
  EXPECT_EQ(readGameFile("b.pic", bytes).fault, FileFault::fileNotFound);
  // The string held 7 bytes from the read before, so a failed read must empty it.
  EXPECT_EQ(bytes, "");
}

TEST_F(FileIoTest, AReplacementShowsNothingUntilItIsCommitted) {
  writeFile(dir.path(), "saves/p1.nfo", "old");
  {
    // This one goes out of scope without a commit, which must discard what was written.
    Replacement r;
    ASSERT_TRUE(r.begin("saves\\p1.nfo").ok());
    ASSERT_TRUE(r.write("new", 3).ok());
    EXPECT_EQ(readText(dir / "saves/p1.nfo"), "old");
    // Where the file system has no unnamed files, the new one may need a name while it is written,
    // so the listing is checked only where the probe succeeds.
    if (unnamedFilesIn(dir / "saves")) {
      EXPECT_EQ(entries("saves"), std::vector<std::string>{"p1.nfo"}) << "the new file has no name";
    }
  }  // abandoned
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), "old");
  EXPECT_EQ(entries("saves"), std::vector<std::string>{"p1.nfo"});

  Replacement r;
  ASSERT_TRUE(r.begin("saves\\p1.nfo").ok());
  ASSERT_TRUE(r.write("new", 3).ok());
  ASSERT_TRUE(r.commit().ok());
  // A commit ends the replacement, so the object no longer holds one.
  EXPECT_FALSE(r.active());
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), "new");
  EXPECT_EQ(entries("saves"), std::vector<std::string>{"p1.nfo"});
}

TEST_F(FileIoTest, AReplacementKeepsTheModeAndReplacesTheFileALinkNames) {
  writeFile(dir.path(), "real.nfo", "old");
  // Set with chmod because the mode given at creation is reduced by the umask. The new file must
  // take over exactly 0640.
  ASSERT_EQ(chmod((dir / "real.nfo").c_str(), 0640), 0);
  ASSERT_EQ(symlink("real.nfo", (dir / "p1.nfo").c_str()), 0);
  ASSERT_TRUE(replaceGameFile("p1.nfo", "new").ok());
  EXPECT_EQ(readText(dir / "real.nfo"), "new");
  // Renaming the new file onto p1.nfo itself would have turned the link into a plain file and left
  // real.nfo old.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "p1.nfo"));
  struct stat st{};
  ASSERT_EQ(stat((dir / "real.nfo").c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type stored in the same field.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// What killed programs left beside a file goes at its next replacement; what
// this program did not make, or a running program still writes, stays.
TEST_F(FileIoTest, StaleNewFilesOfEndedProgramsGoAtTheNextReplacement) {
  const std::string ended = std::to_string(endedProcess());
  // The parent is certain to be running while the test does, and it is a process other than this
  // one.
  const std::string running = std::to_string(getppid());
  const std::string self = std::to_string(getpid());
  // The form is a dot, the file's name, .rpg-, a process number, a dash and six letters or digits.
  // Both names fit it and carry the number of an ended process.
  const std::vector<std::string> stale = {".p1.nfo.rpg-" + ended + "-a1B2c3",
                                          ".p1.nfo.rpg-" + ended + "-zzzzzz"};
  // Each of these misses one condition: the process still runs, the ending has 3 or 7 characters,
  // the number or its whole part is absent, the file is another one, or the leading dot is
  // missing.
  const std::vector<std::string> kept = {
      ".p1.nfo.rpg-" + running + "-a1B2c3",  // a program still writing
      ".p1.nfo.rpg-" + self + "-a1B2c3",     // this one's own
      ".p1.nfo.rpg-" + ended + "-abc",       // not of the program's naming
      ".p1.nfo.rpg-" + ended + "-a1B2c3x",
      ".p1.nfo.rpg--a1B2c3",
      ".p1.nfo.a1B2c3",
      ".start.nfo.rpg-" + ended + "-a1B2c3",  // beside another file
      "p1.nfo.rpg-" + ended + "-a1B2c3",
  };
  writeFile(dir.path(), "saves/p1.nfo", "old");
  for (const auto& name : stale) writeFile(dir.path(), "saves/" + name, "half");
  for (const auto& name : kept) writeFile(dir.path(), "saves/" + name, "other");
  // The word folder has six letters, so this name fits the form completely; it stays because it is
  // a directory and not a file.
  std::filesystem::create_directory(dir / ("saves/.p1.nfo.rpg-" + ended + "-folder"));

  ASSERT_TRUE(replaceGameFile("saves\\p1.nfo", "new").ok());
  std::vector<std::string> want = kept;
  want.push_back("p1.nfo");
  want.push_back(".p1.nfo.rpg-" + ended + "-folder");
  // The expected list is sorted the same way as the listing, since the names were added out of
  // order.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(entries("saves"), want);
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), "new");
}

TEST_F(FileIoTest, AFailedReplacementLeavesTheOldFileAndNoNewOne) {
  writeFile(dir.path(), "saves/p1.nfo", "old");
  std::filesystem::create_directory(dir / "saves/folder");
  // A folder stands under the target name, so the replacement is refused and the folder stays.
  EXPECT_EQ(replaceGameFile("saves\\folder", "new").fault, FileFault::accessError);
  EXPECT_EQ(replaceGameFile("none\\p1.nfo", "new").fault, FileFault::pathNotFound);
  // The exact listing also shows that no half-written file was left beside them.
  EXPECT_EQ(entries("saves"), (std::vector<std::string>{"folder", "p1.nfo"}));
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), "old");
}

// Every file below dir with its bytes, links as where they lead.
std::map<std::string, std::string> filesBelow(const std::string& dir) {
  std::map<std::string, std::string> files;
  // The iterator does not descend into linked folders by default, so what lies behind a link to
  // outside is not counted as the game's.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).string();
    // The link test comes first because is_regular_file follows links and would report a linked
    // file by its contents. Plain folders are left out.
    if (e.is_symlink()) files[rel] = "-> " + std::filesystem::read_symlink(e.path()).string();
    else if (e.is_regular_file()) files[rel] = readText(e.path());
  }
  return files;
}

// A game folder the player may write, with links its author (or someone
// else) put in it: nothing the game writes goes through a link out of it,
// and a link to a file of the game still leads there.
TEST_F(FileIoTest, NothingIsWrittenThroughALinkOutOfTheGameFolder) {
  enum class Op { openForBytes, replace };
  struct Case {
    const char* what;
    const char* name;  // the game's name of the file
    Op op;
    std::vector<std::pair<const char*, const char*>> links;  // in the game: from, to (@: outside)
    FileFault fault;
    std::map<std::string, std::string> game;  // what the game's files are after
  };
  // Saving over a link that leads outside puts a real file in its place, and what it pointed to
  // stays as it was. Opening such a link for bytes fails and leaves it standing, and a folder
  // linked to outside counts as a missing path. A link that stays inside the game is followed.
  const Case cases[] = {
      {"a dangling link to outside, opened for bytes", "map\\rpg.lnk", Op::openForBytes,
       {{"map/rpg.lnk", "@/made.lnk"}}, FileFault::fileNotFound,
       {{"map/rpg.lnk", "-> @/made.lnk"}}},
      {"a file linked to outside, saved", "saves\\2.sav", Op::replace,
       {{"saves/2.sav", "@/theirs.sav"}}, FileFault::none, {{"saves/2.sav", "new"}}},
      {"a dangling link to outside, saved", "saves\\3.sav", Op::replace,
       {{"saves/3.sav", "@/made.sav"}}, FileFault::none, {{"saves/3.sav", "new"}}},
      {"a folder linked to outside, saved into", "out\\1.sav", Op::replace, {{"out", "@"}},
       FileFault::pathNotFound, {{"out", "-> @"}}},
      {"a folder linked to outside, a new file opened", "out\\new.sav", Op::openForBytes,
       {{"out", "@"}}, FileFault::pathNotFound, {{"out", "-> @"}}},
      {"a file linked inside the game, saved", "saves\\4.sav", Op::replace,
       {{"saves/4.sav", "mine.sav"}}, FileFault::none,
       {{"saves/4.sav", "-> mine.sav"}, {"saves/mine.sav", "new"}}},
  };
  for (const auto& c : cases) {
    TempDir game, outside;
    setGameDirectory(game.path());
    std::filesystem::create_directories(game / "map");
    writeFile(game.path(), "saves/mine.sav", "mine");
    writeFile(outside.path(), "theirs.sav", "theirs");
    writeFile(outside.path(), "1.sav", "outside");
    // Taken before the operation, so that a file added, changed or removed outside shows in the
    // comparison afterwards.
    const auto there = filesBelow(outside.path());
    // Turns a leading @ into the outside folder's path: @/made.lnk becomes a file in it and @
    // alone the folder itself. Other targets stay relative to the folder of the link.
    auto place = [&](std::string s) {
      return s[0] == '@' ? outside.path() + s.substr(1) : s;
    };
    for (const auto& [from, to] : c.links)
      ASSERT_EQ(symlink(place(to).c_str(), (game / from).c_str()), 0) << c.what;
    FileResult r;
    if (c.op == Op::replace) {
      r = replaceGameFile(c.name, "new");
    } else {
      GameFile file;
      r = openGameFileForBytes(c.name, file);
    }
    EXPECT_EQ(r.fault, c.fault) << c.what << ": " << r.reason;
    EXPECT_TRUE(filesBelow(outside.path()) == there) << c.what << ": written outside";
    auto files = filesBelow(game.path());
    // The file mine.sav exists in each case but is listed only where it should change. Otherwise
    // it must still hold its first contents, and it is taken out so that the maps can be compared
    // whole.
    if (!c.game.count("saves/mine.sav")) {
      EXPECT_EQ(files["saves/mine.sav"], "mine") << c.what;
      files.erase("saves/mine.sav");
    }
    std::map<std::string, std::string> want;
    // Expected links are written with @ as well, so the part after the arrow is expanded; file
    // contents pass unchanged.
    for (const auto& [rel, bytes] : c.game) want[rel] = bytes.rfind("-> ", 0) == 0 ? "-> " + place(bytes.substr(3)) : bytes;
    EXPECT_TRUE(files == want) << c.what;
    // Names the file that differs. It follows the whole comparison because files[rel] adds an
    // empty entry for a missing name, which would alter the map.
    for (const auto& [rel, bytes] : want) EXPECT_EQ(files[rel], bytes) << c.what << ": " << rel;
  }
}

}  // namespace
