// A game the player may not write, played by an unprivileged player (the
// user "nobody" when the tests run as root, else the user running them):
// the tour plays in the player's mirror, the game stays byte for byte as it
// was, and kills at any moment of a saving run leave every file of the
// player's old or new and whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gamedir.h"
#include "tests/support/kills.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

struct Player {
  uid_t uid = getuid();
  gid_t gid = getgid();
};

// nobody when the tests run as root (who may write anything), else the
// user running them, who may not write a folder without write bits.
Player unprivilegedPlayer() {
  Player p;
  if (geteuid() != 0) return p;
  const passwd* nobody = getpwnam("nobody");
  p.uid = nobody ? nobody->pw_uid : 65534;
  p.gid = nobody ? nobody->pw_gid : 65534;
  return p;
}

// Why the player may not use what the build left in place (rpg itself, the
// tour's scripts): a checkout in a folder that only its owner may enter.
// Empty when they may, or when the player is the user running the tests.
std::string whyThePlayerCannotPlay(const Player& player) {
  if (geteuid() != 0) return "";
  const std::vector<std::pair<std::string, int>> needed = {
      {RPG_BINARY, X_OK}, {RPG_SOURCE_DIR "/demo/tour.script", R_OK}};
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (setgroups(0, nullptr) != 0 || setgid(player.gid) != 0 || setuid(player.uid) != 0)
      _exit(125);
    for (size_t i = 0; i < needed.size(); ++i)
      if (access(needed[i].first.c_str(), needed[i].second) != 0) _exit(static_cast<int>(i) + 1);
    _exit(0);
  }
  const int status = waitRun(pid);
  if (status == 0) return "";
  if (status >= 1 && status <= static_cast<int>(needed.size()))
    return "the unprivileged player (uid " + std::to_string(player.uid) + ") may not reach " +
           needed[status - 1].first + ": the build lies in a folder closed to other users";
  return "the unprivileged player (uid " + std::to_string(player.uid) + ") cannot be taken on";
}

// Starts rpg --headless as the player in folder home, which is also the
// player's $HOME, $XDG_DATA_HOME below it; no installed games.
pid_t startAs(const Player& player, const std::string& home, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(126);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(player.gid) != 0 ||
                         setuid(player.uid) != 0))
    _exit(125);
  if (chdir(home.c_str()) != 0) _exit(126);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home + "/no-games").c_str(), 1);
  unsetenv("COMSPEC");
  std::vector<char*> argv{const_cast<char*>(RPG_BINARY), const_cast<char*>("--headless")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(RPG_BINARY, argv.data());
  _exit(127);
}

// Every entry below dir: its kind and mode, and a file's bytes or a link's
// target.
struct Entry {
  char kind = 0;  // d, f, l
  unsigned mode = 0;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
std::map<std::string, Entry> tree(const std::string& dir) {
  std::map<std::string, Entry> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st{};
    lstat(e.path().c_str(), &st);
    Entry en;
    en.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      en.kind = 'l';
      en.bytes = fs::read_symlink(e.path()).string();
    } else if (S_ISDIR(st.st_mode)) {
      en.kind = 'd';
    } else {
      en.kind = 'f';
      Bytes b = readFile(e.path());
      en.bytes.assign(b.begin(), b.end());
    }
    entries[e.path().lexically_relative(dir).string()] = en;
  }
  return entries;
}

// Takes the write bits off a game and gives them back at the end, so that
// the folder can be removed.
class ReadOnlyGame {
 public:
  explicit ReadOnlyGame(std::string dir) : dir_(std::move(dir)) { set(false); }
  ~ReadOnlyGame() { set(true); }

 private:
  void set(bool writable) {
    std::vector<fs::path> all{dir_};
    for (const auto& e : fs::recursive_directory_iterator(dir_)) all.push_back(e.path());
    for (const auto& p : all) {
      struct stat st{};
      if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
      mode_t keep = S_ISDIR(st.st_mode) || (st.st_mode & S_IXUSR) ? 0555 : 0444;
      chmod(p.c_str(), writable ? keep | S_IWUSR : keep);
    }
  }
  std::string dir_;
};

// A folder of the player's: theirs, and the way to it open to them.
std::string playerFolder(const TempDir& base, const Player& player, const std::string& name) {
  std::string dir = base / name;
  fs::create_directories(dir);
  EXPECT_EQ(chown(dir.c_str(), player.uid, player.gid), 0);
  return dir;
}

TEST(ReadOnlyGame, TheTourPlaysInThePlayersMirrorAndTheGameStaysAsItWas) {
  const Player player = unprivilegedPlayer();
  if (const std::string why = whyThePlayerCannotPlay(player); !why.empty()) GTEST_SKIP() << why;
  TempDir base(scratchBase());
  chmod(base.path().c_str(), 0755);
  const std::string game = base / "game";
  fs::copy(RPG_BUILD_DIR "/demo-game", game, fs::copy_options::recursive);
  // With a program of its own, which the mirror links as it links the data.
  fs::copy_file(RPG_BUILD_DIR "/programs/fight", game + "/fight");
  for (const char* left : {"temp.loc", "saves/p1.nfo"}) fs::remove(fs::path(game) / left);
  ReadOnlyGame readOnly(game);
  const auto before = tree(game);
  const std::string home = playerFolder(base, player, "home");

  for (const char* run : {"tour", "tour-load"}) {
    EXPECT_EQ(waitRun(startAs(player, home,
                              {"--game-dir", game, "--script",
                               RPG_SOURCE_DIR "/demo/" + std::string(run) + ".script"})),
              0)
        << run;
  }
  EXPECT_TRUE(tree(game) == before) << "the game is byte for byte as it was";
  const std::string mirror = home + "/data/rpg/saves/game";
  const auto mine = tree(mirror);
  ASSERT_TRUE(mine.count("saves/2.sav") && mine.count("saves/p1.nfo")) << "the saves are the player's";
  EXPECT_EQ(mine.at("saves/2.sav").kind, 'f');
  EXPECT_NE(mine.at("saves/2.sav").bytes, before.at("saves/2.sav").bytes) << "slot 2 was saved";
  EXPECT_EQ(mine.at("saves/2.sav").bytes, mine.at("saves/p1.nfo").bytes);
  EXPECT_EQ(mine.at("map/rpg.map").kind, 'l');
  EXPECT_EQ(mine.at("fight").bytes, game + "/fight") << "the programs are the game's";
  struct stat st{};
  ASSERT_EQ(stat((mirror + "/saves/2.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, player.uid);
}

// The saving script's first run also makes the mirror.
TEST(ReadOnlyGame, KillsLeaveEveryFileOfThePlayersOldOrNewAndWhole) {
  const Player player = unprivilegedPlayer();
  if (const std::string why = whyThePlayerCannotPlay(player); !why.empty()) GTEST_SKIP() << why;
  TempDir base(scratchBase());
  chmod(base.path().c_str(), 0755);
  const std::string game = base / "game";
  writeMinimalGame(game);
  for (const char* p : {"cinema", "fight", "villages", "stats"}) fs::remove(fs::path(game) / p);
  // Its status program answers nothing, so the player stays on the map.
  writeProgram(game, "stats", "exit 0");
  writeFile(base.path(), "saving.script", savingScript);
  chmod((base / "saving.script").c_str(), 0644);
  ReadOnlyGame readOnly(game);
  const auto original = tree(game);
  const std::vector<std::string> args = {"--game-dir", game, "--script", base / "saving.script",
                                         "--pace", "0"};

  // An ordinary run gives the files as they must end up.
  const std::string reference = playerFolder(base, player, "reference");
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitRun(startAs(player, reference, args)), 0);
  const auto runTime = std::chrono::steady_clock::now() - started;
  const auto after = tree(reference + "/data/rpg/saves/game");
  ASSERT_TRUE(after.count("saves/p1.nfo") && after.count("temp.loc"));

  // What a file of the mirror may be at any moment: the original's, as the
  // run leaves it, or (the record) the copy of the new-game record.
  auto whole = [&](const std::string& rel, const Entry& e) {
    if (rel.rfind(".rpg-mirror", 0) == 0 && rel != ".rpg-mirror") return true;  // unfinished
    if (fs::path(rel).filename().string()[0] == '.' && rel != ".rpg-mirror") return true;
    if (rel == ".rpg-mirror")
      return e.kind == 'f' && e.bytes.rfind("rpg per-user game 1\norigin ", 0) == 0 &&
             e.bytes.back() == '\n';
    if (e.kind == 'd') return true;
    if (e.kind == 'l') return e.bytes == game + "/" + rel;
    auto o = original.find(rel);
    auto a = after.find(rel);
    return (o != original.end() && o->second.bytes == e.bytes) ||
           (a != after.end() && a->second.bytes == e.bytes) ||
           (rel == "saves/p1.nfo" && e.bytes == original.at("saves/start.nfo").bytes);
  };

  const std::string home = playerFolder(base, player, "home");
  const std::string mirror = home + "/data/rpg/saves/game";
  RandomKills killer(20261225, runTime);
  for (int k = 0; k < 100; ++k) {
    pid_t pid = startAs(player, home, args);
    ASSERT_GT(pid, 0);
    killer.kill(pid);
    if (!fs::exists(mirror)) continue;
    for (const auto& [rel, e] : tree(mirror)) EXPECT_TRUE(whole(rel, e)) << rel << " after kill " << k;
  }

  ASSERT_EQ(waitRun(startAs(player, home, args)), 0);
  auto end = tree(mirror);
  ASSERT_TRUE(end.count(".rpg-mirror"));
  end.erase(".rpg-mirror");  // what it records differs with each copy made
  auto want = after;
  want.erase(".rpg-mirror");
  EXPECT_TRUE(end == want) << "the same files as after one ordinary run, nothing else";
  for (const auto& [rel, e] : want)
    EXPECT_TRUE(end.count(rel) && end.at(rel) == e) << rel;
  EXPECT_TRUE(tree(game) == original) << "the game is byte for byte as it was";
}

}  // namespace
