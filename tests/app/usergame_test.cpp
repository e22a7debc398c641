// The player's mirror of a game: links to the data, copies of what the game
// and its programs write, the writes kept out of the original, and each
// refresh in step with an original that changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "os/files/usergame.h"
#include "os/stopsignals.h"
#include "rt/gamefilenames.h"
#include "tests/support/gamedir.h"
#include "tests/support/kills.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

class UserGameTest : public ::testing::Test {
 protected:
  TempDir original, programs, home;
  // This initializer uses home, so it must stay declared after it. Nothing creates the folder
  // beforehand; the first refresh has to.
  std::string mirror = home / "rpg/saves/game";

  void SetUp() override {
    writeFile(original.path(), "map/rpg.map", "map");
    writeFile(original.path(), "graphics/kv.pic", "title");
    writeFile(original.path(), "saves/1.sav", "slot one");
    writeFile(original.path(), "saves/start.nfo", "new game");
    writeFile(original.path(), "temp.loc", "left by the author");
    writeFile(programs.path(), "fight", "the battle program");
    writeFile(programs.path(), "map/rpg.map", "hidden by the data's");
  }
  // The game directory outlives a test. It is reset here, before the members are destroyed and
  // their folders go, so that no later test starts with a directory that is gone.
  ~UserGameTest() override { setGameDirectory("."); }

  const InPlaceFiles inPlace{{gameFiles::handOff}, {gameFiles::savesFolder}};

  UserGameResult refresh(const std::string& origin = "game") {
    std::string error;
    UniqueFd lock;
    UserGameResult r =
        refreshUserGame({original.path(), programs.path()}, mirror, origin, inPlace, lock, error);
    EXPECT_NE(r, UserGameResult::failed) << error;
    return r;
  }
  bool isLink(const std::string& rel) { return fs::is_symlink(mirror + "/" + rel); }
  bool isCopy(const std::string& rel) {
    return !fs::is_symlink(mirror + "/" + rel) && fs::is_regular_file(mirror + "/" + rel);
  }
  std::string linkOf(const std::string& rel) { return fs::read_symlink(mirror + "/" + rel).string(); }
};

TEST_F(UserGameTest, DataIsLinkedWhatTheGameWritesIsCopiedAndTheFirstSourceWins) {
  ASSERT_EQ(refresh(), UserGameResult::ready);
  EXPECT_TRUE(isUserGameDirectory(mirror));
  // The folder itself must be real: through a linked folder, a file made in the mirror would land
  // in the original.
  EXPECT_TRUE(fs::is_directory(mirror + "/map") && !isLink("map"));
  EXPECT_EQ(linkOf("map/rpg.map"), original / "map/rpg.map");
  EXPECT_EQ(linkOf("graphics/kv.pic"), original / "graphics/kv.pic");
  EXPECT_EQ(linkOf("fight"), programs / "fight");
  for (const char* rel : {"saves/1.sav", "saves/start.nfo", "temp.loc"}) {
    EXPECT_TRUE(isCopy(rel)) << rel;
    EXPECT_EQ(readText(mirror + "/" + rel), readText(original / rel)) << rel;
  }
  // A second refresh changes nothing.
  struct stat before{}, after{};
  ASSERT_EQ(stat((mirror + "/saves/1.sav").c_str(), &before), 0);
  ASSERT_EQ(refresh(), UserGameResult::ready);
  ASSERT_EQ(stat((mirror + "/saves/1.sav").c_str(), &after), 0);
  // The same inode shows that the second refresh did not put a new file in place of the copy.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// The game's safe replacement in a mirror replaces a link with the player's
// file and never writes the original it names.
TEST_F(UserGameTest, AWriteReplacesTheLinkAndLeavesTheOriginal) {
  // The original is made read-only so that the mode check below can tell whether the replacement
  // took over its 0444 instead of getting 0644.
  ASSERT_EQ(chmod((original / "map/rpg.map").c_str(), 0444), 0);
  ASSERT_EQ(refresh(), UserGameResult::ready);
  setGameDirectory(mirror);
  ASSERT_TRUE(replaceGameFile("map\\rpg.map", "the player's map").ok());
  ASSERT_TRUE(replaceGameFile("saves\\1.sav", "saved").ok());
  EXPECT_EQ(readText(original / "map/rpg.map"), "map");
  EXPECT_EQ(readText(original / "saves/1.sav"), "slot one");
  EXPECT_TRUE(isCopy("map/rpg.map"));
  EXPECT_EQ(readText(mirror + "/map/rpg.map"), "the player's map");
  struct stat st{};
  ASSERT_EQ(stat((mirror + "/map/rpg.map").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the player may write it again";
  // The next refresh keeps what the player wrote.
  ASSERT_EQ(refresh(), UserGameResult::ready);
  // A regular file now stands where the refresh first made a link, and it must not be turned back
  // into one.
  EXPECT_EQ(readText(mirror + "/map/rpg.map"), "the player's map");
  EXPECT_EQ(readText(mirror + "/saves/1.sav"), "saved");
}

TEST_F(UserGameTest, ARefreshFollowsTheOriginalButKeepsThePlayersFiles) {
  ASSERT_EQ(refresh(), UserGameResult::ready);
  // No source has this file, so the refresh must not take it for a leftover of a removed original.
  writeFile(mirror, "saves/p1.nfo", "the player's record");
  // From here the copy differs from what the refresh made. The original's slot changes below as
  // well, and the player's version must win.
  writeFile(mirror, "saves/1.sav", "written in place by a program");
  // An update of the game: a new picture, one gone, new contents of both
  // copies, a slot gone.
  writeFile(original.path(), "graphics/new.pic", "new");
  // The programs folder has a map of the same path, which was hidden until now; the link must move
  // to it.
  fs::remove(original / "map/rpg.map");
  writeFile(original.path(), "saves/start.nfo", "a new game, longer");
  writeFile(original.path(), "saves/1.sav", "slot one, updated");
  fs::remove(original / "temp.loc");
  ASSERT_EQ(refresh(), UserGameResult::ready);
  EXPECT_EQ(linkOf("graphics/new.pic"), original / "graphics/new.pic");
  EXPECT_EQ(linkOf("map/rpg.map"), programs / "map/rpg.map") << "the next source's shows";
  EXPECT_EQ(readText(mirror + "/saves/start.nfo"), "a new game, longer") << "never written: follows";
  EXPECT_EQ(readText(mirror + "/saves/1.sav"), "written in place by a program");
  EXPECT_EQ(readText(mirror + "/saves/p1.nfo"), "the player's record");
  EXPECT_FALSE(fs::exists(mirror + "/temp.loc")) << "an unchanged copy goes with its original";
  // Now neither source has the map file, but the original still has its map folder, so only the
  // link may go.
  fs::remove_all(programs / "map");
  ASSERT_EQ(refresh(), UserGameResult::ready);
  EXPECT_FALSE(fs::exists(mirror + "/map/rpg.map"));
  // exists follows links and is also false for a dangling one, so this second check is what proves
  // the link itself was removed.
  EXPECT_FALSE(fs::is_symlink(mirror + "/map/rpg.map"));
  EXPECT_TRUE(fs::is_directory(mirror + "/map")) << "the game's folder is still there";
}

TEST_F(UserGameTest, AFolderOfAnotherGameIsNotTakenOver) {
  ASSERT_EQ(refresh("one game"), UserGameResult::ready);
  EXPECT_EQ(refresh("another game"), UserGameResult::otherGame);
  TempDir other;
  writeFile(other.path(), "notes.txt", "mine");
  std::string error;
  UniqueFd lock;
  EXPECT_EQ(refreshUserGame({original.path()}, other.path(), "game", inPlace, lock, error),
            UserGameResult::otherGame);
  EXPECT_EQ(fs::directory_iterator(other.path())->path().filename(), "notes.txt");
  EXPECT_FALSE(isUserGameDirectory(other.path()));
}

// Each entry below dir, links not followed: its kind and mode, a link's
// target, and its inode and times of change, so that a refresh that writes
// anything shows.
struct Entry {
  char kind = 0;  // d, f, l
  unsigned mode = 0;
  std::string target;
  long long inode = 0, mtime = 0, ctime = 0;
  bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> entriesBelow(const std::string& dir) {
  std::map<std::string, Entry> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st{};
    lstat(e.path().c_str(), &st);
    Entry en;
    en.kind = S_ISLNK(st.st_mode) ? 'l' : S_ISDIR(st.st_mode) ? 'd' : 'f';
    en.mode = st.st_mode & 07777u;
    if (en.kind == 'l') en.target = fs::read_symlink(e.path()).string();
    en.inode = static_cast<long long>(st.st_ino);
    en.mtime = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    en.ctime = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    entries[e.path().lexically_relative(dir).string()] = en;
  }
  return entries;
}

// The umask for the length of a case.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

// What an original may hold, made by its owner with care or with malice,
// and what the player's mirror must make of it: bounded, private, never
// reading more than a save can be, never walking a link, the same folder
// for the same game whatever its name holds. Every mirror made is
// refreshed again, which must find it and write nothing.
TEST_F(UserGameTest, WhatAnyOriginalHoldsIsMirroredWithinBoundsAndPrivately) {
  struct Case {
    const char* what;
    std::function<void(const std::string& game, const std::string& outside)> make;
    UserGameResult result = UserGameResult::ready;
    // ready: the mirror of game as it must be; otherwise the words of the error.
    std::function<void(const std::string& mirror, const std::string& game)> check;
    const char* says = "";
    RefreshLimits limits{};
    std::string origin = "game";
    mode_t mask = 022;
    bool signalled = false;  // a stop signal noted before the refresh
  };
  auto none = [](const std::string&, const std::string&) {};
  const std::vector<Case> cases = {
      {"an ordinary game", none, UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         EXPECT_TRUE(isCopy("saves/1.sav"));
         EXPECT_EQ(readText(m + "/saves/1.sav"), "slot one");
       }},
      {"two links to its own folder",
       [](const std::string& g, const std::string&) {
         ASSERT_EQ(symlink(".", (g + "/graphics/self").c_str()), 0);
         ASSERT_EQ(symlink("..", (g + "/graphics/up").c_str()), 0);
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string& g) {
         EXPECT_EQ(linkOf("graphics/self"), g + "/graphics/self");
         EXPECT_EQ(linkOf("graphics/up"), g + "/graphics/up");
         EXPECT_LT(entriesBelow(m).size(), 20u) << "walked into the links";
       }},
      {"its saves a link to a folder outside",
       [](const std::string& g, const std::string& out) {
         fs::remove_all(g + "/saves");
         writeFile(out, "elsewhere.sav", "not the game's");
         ASSERT_EQ(symlink(out.c_str(), (g + "/saves").c_str()), 0);
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(m + "/saves")));
       }},
      {"a save larger than a save can be",
       [](const std::string& g, const std::string&) {
         writeFile(g, "saves/2.sav", "");
         ASSERT_EQ(truncate((g + "/saves/2.sav").c_str(), (1 << 20) + 1), 0);  // sparse
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         EXPECT_FALSE(fs::exists(fs::symlink_status(m + "/saves/2.sav")));
         EXPECT_TRUE(isCopy("saves/1.sav"));
       }},
      {"saves that are links to a device, a FIFO and a file outside",
       [](const std::string& g, const std::string& out) {
         writeFile(out, "secret", "the owner's");
         ASSERT_EQ(mkfifo((out + "/fifo").c_str(), 0666), 0);
         ASSERT_EQ(symlink("/dev/zero", (g + "/saves/zero.sav").c_str()), 0);
         ASSERT_EQ(symlink((out + "/fifo").c_str(), (g + "/saves/fifo.sav").c_str()), 0);
         ASSERT_EQ(symlink((out + "/secret").c_str(), (g + "/saves/secret.sav").c_str()), 0);
         ASSERT_EQ(symlink("1.sav", (g + "/saves/same.sav").c_str()), 0);
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         for (const char* gone : {"zero.sav", "fifo.sav", "secret.sav"})
           EXPECT_FALSE(fs::exists(fs::symlink_status(m + "/saves/" + gone))) << gone;
         EXPECT_TRUE(isCopy("saves/same.sav")) << "a link to a save of the game is copied";
         EXPECT_EQ(readText(m + "/saves/same.sav"), "slot one");
       }},
      {"saves everyone may write, under the usual umask",
       [](const std::string& g, const std::string&) {
         ASSERT_EQ(chmod((g + "/saves/1.sav").c_str(), 0666), 0);
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         struct stat st{};
         ASSERT_EQ(stat((m + "/saves/1.sav").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 0777, 0644u);
       }},
      {"saves everyone may write, under a private umask",
       [](const std::string& g, const std::string&) {
         ASSERT_EQ(chmod((g + "/saves/1.sav").c_str(), 0666), 0);
       },
       UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         for (const auto& [rel, e] : entriesBelow(m))
           if (e.kind != 'l') {
             EXPECT_EQ(e.mode & 077, 0u) << rel;
           }
       },
       "", {}, "game", 077},
      {"a path with a newline", none, UserGameResult::ready,
       [&](const std::string& m, const std::string&) {
         EXPECT_EQ(readText(m + "/saves/1.sav"), "slot one");
       },
       "",
       {}, "/games/one\nline two/game"},
      {"more files than the bound",
       [](const std::string& g, const std::string&) {
         for (int i = 0; i < 30; ++i) writeFile(g, "graphics/" + std::to_string(i) + ".pic", "p");
       },
       UserGameResult::failed, nullptr, "more than 20 files and folders to mirror",
       {.entries = 20}},
      {"folders deeper than the bound",
       [](const std::string& g, const std::string&) {
         writeFile(g, "graphics/a/b/c/d/e/f/deep.pic", "p");
       },
       UserGameResult::failed, nullptr, "folders deeper than 4 levels to mirror", {.depth = 4}},
      {"more bytes than the bound",
       [](const std::string& g, const std::string&) {
         for (int i = 3; i <= 6; ++i) writeFile(g, "saves/" + std::to_string(i) + ".sav", std::string(700000, 's'));
       },
       UserGameResult::failed, nullptr, "more than 2 MiB of files to copy",
       {.copiedBytes = 2 << 20}},
      {"a deadline passed", none, UserGameResult::stopped, nullptr, "deadline", {.deadline = std::chrono::steady_clock::time_point{}}},
      {"a stop signal", none, UserGameResult::stopped, nullptr, "signal 15", {}, "game", 022, true},
  };
  catchStopSignals();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir game, outside, player;
    fs::copy(original.path(), game.path(), fs::copy_options::recursive);
    c.make(game.path(), outside.path());
    const std::string m = player / "rpg/saves/game";
    mirror = m;
    Umask mask(c.mask);
    if (c.signalled) std::raise(SIGTERM);
    std::string error;
    UniqueFd lock;
    UserGameResult r = refreshUserGame({game.path()}, m, c.origin, inPlace, lock, error, c.limits);
    clearStopSignal();
    ASSERT_EQ(r, c.result) << error;
    if (r != UserGameResult::ready) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
      for (const auto& [rel, e] : entriesBelow(m))
        EXPECT_TRUE(e.kind == 'd' || rel == userGameRecord || rel.rfind("graphics", 0) == 0 ||
                    rel.rfind("map", 0) == 0)
            << rel << " made before it stopped";
      continue;
    }
    c.check(m, game.path());
    // The next start finds the same folder and writes nothing.
    const auto before = entriesBelow(m);
    lock.reset();
    ASSERT_EQ(refreshUserGame({game.path()}, m, c.origin, inPlace, lock, error, c.limits),
              UserGameResult::ready)
        << error;
    EXPECT_TRUE(entriesBelow(m) == before) << "the second start wrote";
    for (const auto& [rel, e] : entriesBelow(m))
      EXPECT_TRUE(before.count(rel) && before.at(rel) == e) << rel << " changed";
  }
}

// Waits for pid at most a minute (a run that waits forever fails here
// rather than hang the tests); its exit status, or -1 when it had to be
// killed.
int statusWithin(pid_t pid) {
  for (int i = 0; i < 6000; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// A second run of a game on the player's folder while a first one plays
// there shares nothing with it: one line, status 2, the folder as it was.
TEST(UserGameRuns, ASecondRunOnAFolderInUseSaysSoAndEnds) {
  TempDir cwd;
  fs::create_directories(cwd / ".no-games/rpg/games");
  fs::copy(RPG_BUILD_DIR "/demo-game", cwd / ".no-games/rpg/games/demo", fs::copy_options::recursive);
  const std::vector<std::string> args = {"--headless", "--game", "demo"};
  RunOutcome first = runToEnd(RPG_BINARY, args, cwd.path());
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string mirror = cwd / ".data/rpg/saves/demo";
  ASSERT_TRUE(isUserGameDirectory(mirror));
  // The first run, still playing, holds the folder.
  UniqueFd playing(open(mirror.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(flock(playing.get(), LOCK_EX), 0);
  const auto before = entriesBelow(mirror);
  const int status = statusWithin(startProgram(RPG_BINARY, args, cwd.path()));
  EXPECT_EQ(status, 2);
  EXPECT_EQ(readText(cwd / ".err"),
            "rpg: the player's folder \"" + mirror + "\" is in use by another run of the game\n");
  EXPECT_TRUE(entriesBelow(mirror) == before);
  playing.reset();
  EXPECT_EQ(runToEnd(RPG_BINARY, args, cwd.path()).status, 0) << "free again";
}

// Killed at any moment of refreshes that copy many saves, each following
// an original that changes between them, the mirror keeps every copy old
// or new and whole, and the next refresh leaves nothing of its own beside
// them.
TEST(UserGameKills, LeaveEveryCopyOldOrNewAndWhole) {
  TempDir scratch(scratchBase());
  const std::string game = scratch / "game", mirror = scratch / "home/rpg/saves/game";
  constexpr int saves = 300;
  auto bytesOf = [](int save, int version) {
    return std::string(static_cast<std::size_t>(100 + save * 7 + version * 50), static_cast<char>('a' + version)) +
           std::to_string(save);
  };
  auto writeVersion = [&](int version) {
    for (int i = 0; i < saves; ++i) writeFile(game, "saves/" + std::to_string(i) + ".sav", bytesOf(i, version));
  };
  writeFile(game, "map/rpg.map", "map");
  writeVersion(0);
  const InPlaceFiles inPlace{{gameFiles::handOff}, {gameFiles::savesFolder}};
  auto startRefresh = [&] {
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      UniqueFd lock;
      std::string error;
      _exit(refreshUserGame({game}, mirror, "game", inPlace, lock, error) == UserGameResult::ready ? 0 : 1);
    }
    return pid;
  };
  // A first refresh to its end gives the time one takes.
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitRun(startRefresh()), 0);
  const auto runTime = std::chrono::steady_clock::now() - started;
  fs::remove_all(scratch / "home");

  auto checkWhole = [&](const std::string& when) {
    if (!fs::exists(mirror)) return;
    for (const auto& e : fs::directory_iterator(mirror + "/saves")) {
      const std::string name = e.path().filename().string();
      if (name.rfind(".rpg-mirror-new", 0) == 0) continue;  // not yet in place
      const int save = std::stoi(name);
      const std::string bytes = readText(e.path());
      EXPECT_TRUE(bytes == bytesOf(save, 0) || bytes == bytesOf(save, 1)) << name << " " << when;
    }
    const std::string record = readText(mirror + "/" + userGameRecord);
    EXPECT_TRUE(record.rfind("rpg per-user game 1\norigin game\n", 0) == 0 && record.back() == '\n')
        << when;
  };
  RandomKills killer(20260611, runTime);
  for (int k = 0; k < 60; ++k) {
    writeVersion(k % 2);
    pid_t pid = startRefresh();
    ASSERT_GT(pid, 0);
    killer.kill(pid);
    checkWhole("after kill " + std::to_string(k));
  }
  ASSERT_EQ(waitRun(startRefresh()), 0);
  checkWhole("at the end");
  for (const auto& e : fs::recursive_directory_iterator(mirror))
    EXPECT_NE(e.path().filename().string().rfind(".rpg-mirror-new", 0), 0u) << e.path() << " left";
  std::size_t copies = 0;
  for (const auto& e : fs::directory_iterator(mirror + "/saves")) copies += e.is_regular_file();
  EXPECT_EQ(copies, static_cast<std::size_t>(saves));
}

}  // namespace
