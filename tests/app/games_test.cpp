// Which game is played: the installed games of the XDG data folders, the
// current folder's game, the installed demo, and the player's mirror of an
// installed game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/games.h"
#include "programs/description.h"
#include "tests/support/gamedir.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// The XDG variables for the length of a test, restored after.
class XdgEnvironment {
 public:
  XdgEnvironment(const std::string& home, const std::string& dirs) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "HOME"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
  }
  ~XdgEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name, value->c_str(), 1);
      else unsetenv(name);
    }
  }

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class GamesTest : public ::testing::Test {
 protected:
  TempDir root, elsewhere;
  std::string home = root / "home", system = root / "usr/share", local = root / "local/share";
  XdgEnvironment env{home, local + ":relative/ignored:" + system};

  void SetUp() override {
    writeMinimalGame(system + "/rpg/games/demo");
    writeMinimalGame(system + "/rpg/games/other");
    fs::remove(system + "/rpg/games/demo/fight");  // the programs are installed apart
    writeFile(root / "usr/libexec/rpg/games/demo", "fight", "the demo's battle");
    writeMinimalGame(local + "/rpg/games/other");
    fs::create_directories(home);
  }
};

TEST_F(GamesTest, GamesAreFoundInTheDataFoldersTheFirstOfANameCounting) {
  std::vector<std::string> folders = dataFolders();
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], home);
  EXPECT_EQ(folders[1], local);
  EXPECT_EQ(folders[2], system);
  std::vector<InstalledGame> games = installedGames();
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(games[0].name, "other");
  EXPECT_EQ(games[0].dir, local + "/rpg/games/other");
  EXPECT_EQ(games[1].name, "demo");
  EXPECT_EQ(games[1].programs, root / "usr/libexec/rpg/games/demo");
}

// Without a name: the current folder's game, else the installed demo,
// played in the player's mirror with its programs joined in.
TEST_F(GamesTest, TheCurrentFoldersGameElseTheInstalledDemoInItsMirror) {
  writeMinimalGame(elsewhere / "mine");
  GameChoice c;
  std::string error;
  {
    InDirectory in(elsewhere / "mine");
    ASSERT_TRUE(chooseGame("", "", c, error)) << error;
    EXPECT_EQ(c.playDir, fs::canonical(elsewhere / "mine").string());
    EXPECT_FALSE(c.mirrored);
    EXPECT_EQ(c.name, "mine");
  }
  InDirectory in(elsewhere.path());
  ASSERT_TRUE(chooseGame("", "", c, error)) << error;
  EXPECT_TRUE(c.mirrored);
  EXPECT_EQ(c.name, "demo");
  EXPECT_EQ(c.playDir, home + "/rpg/saves/demo");
  EXPECT_EQ(fs::read_symlink(c.playDir + "/fight"), root / "usr/libexec/rpg/games/demo/fight");
  EXPECT_EQ(fs::read_symlink(c.playDir + "/map/rpg.map"), system + "/rpg/games/demo/map/rpg.map");
  // While it is played there, another run of it is refused in a line.
  GameChoice meanwhile;
  EXPECT_FALSE(chooseGame("", "demo", meanwhile, error));
  EXPECT_EQ(meanwhile.status, 2);
  EXPECT_EQ(error, "the player's folder \"" + c.playDir + "\" is in use by another run of the game");
  c.inUse.reset();
  // The same game by its name or its folder is the same mirror.
  GameChoice byName, byFolder;
  ASSERT_TRUE(chooseGame("", "demo", byName, error)) << error;
  byName.inUse.reset();
  ASSERT_TRUE(chooseGame(system + "/rpg/games/demo", "", byFolder, error)) << error;
  EXPECT_EQ(byName.playDir, c.playDir);
  EXPECT_EQ(byFolder.playDir, c.playDir);
}

TEST_F(GamesTest, AMissingGameIsNamed) {
  const struct {
    std::string dir, name, says;
  } cases[] = {
      {"", "none", "there is no installed game \"none\"; rpg --list-games lists them"},
      {root / "none", "", "the game directory \"" + root / "none" + "\" does not exist"},
      {root / "usr/libexec/rpg/games/demo/fight", "", "is not a folder"},
  };
  for (const auto& c : cases) {
    GameChoice choice;
    std::string error;
    EXPECT_FALSE(chooseGame(c.dir, c.name, choice, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  // Nothing installed and no game here: the current folder, as it is, and
  // the game's own error then says so.
  fs::remove_all(system + "/rpg/games/demo");
  InDirectory in(elsewhere.path());
  GameChoice choice;
  std::string error;
  ASSERT_TRUE(chooseGame("", "", choice, error)) << error;
  EXPECT_EQ(choice.playDir, fs::current_path().string());
  EXPECT_FALSE(choice.mirrored);
}

// The game's own name where a person reads it: the title bar without
// control characters, --list-games quoted as the messages quote; the
// folder's name where the game gives none.
TEST_F(GamesTest, TheGamesOwnNameIsShownEscapedForEachPlace) {
  const struct {
    std::string text, titleBar;
  } texts[] = {
      {"Isle of Dawn", "Isle of Dawn"},
      {"tab\there\nand\x1b[31m red", "tabhereand[31m red"},
      {"del\x7f", "del"},
      {"caf\xC3\xA9 \xC2\x85next\xC2\xA0", "caf\xC3\xA9 next\xC2\xA0"},
      {"\x01\x02", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(titleBarText(t.text), t.titleBar) << t.text;

  writeFile(system + "/rpg/games/demo", "game.toml", "[game]\nname = 'The \"Best\" Isle'\n");
  std::vector<InstalledGame> games = installedGames();
  ASSERT_EQ(games.size(), 2u);
  EXPECT_EQ(listedGame(games[0]), "other        \"other\" " + local + "/rpg/games/other");
  EXPECT_EQ(listedGame(games[1]),
            "demo         \"The \\\"Best\\\" Isle\" " + system + "/rpg/games/demo");
  GameChoice c;
  std::string error;
  ASSERT_TRUE(chooseGame("", "demo", c, error)) << error;
  EXPECT_EQ(titleOfGame(c), "The \"Best\" Isle");
  c.inUse.reset();
  ASSERT_TRUE(chooseGame("", "other", c, error)) << error;
  EXPECT_EQ(titleOfGame(c), "other");
}

// The menu entry is named by the game's own name, a backslash escaped as
// a desktop entry's value wants; the build's is the demo's.
TEST(DesktopEntry, IsNamedByTheGame) {
  TempDir t;
  writeFile(t.path(), "entry.in", "[Desktop Entry]\nName=@RPG_GAME_NAME@\nExec=rpg\n");
  writeFile(t / "named", "game.toml", "[game]\nname = 'C:\\games\\Isle'\n");
  writeFile(t / "unnamed", "saves/start.nfo", "");
  const struct {
    const char* game;
    std::string name;
  } cases[] = {{"named", "C:\\\\games\\\\Isle"}, {"unnamed", "rpg"}};
  for (const auto& c : cases) {
    RunOutcome r = runToEnd(RPG_DESKTOP_ENTRY, {t / "entry.in", t / c.game, "rpg", t / "entry"},
                            t.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readText(t / "entry"), "[Desktop Entry]\nName=" + c.name + "\nExec=rpg\n") << c.game;
  }
  std::string demo = readGameInfo(std::string(RPG_SOURCE_DIR) + "/demo/game").name;
  if (demo == "game") demo = "rpg";
  const std::string built =
      readText(std::string(RPG_BUILD_DIR) + "/packaging/" + RPG_APP_ID + ".desktop");
  EXPECT_NE(built.find("\nName=" + demo + "\n"), std::string::npos) << built;
}

// rpg installed in a prefix with a data-only game and one with a program of
// its own: the data-only game's battle runs the standard program of the
// install, in the player's folder; a game's own program wins over it.
TEST(InstalledGames, ADataOnlyGameRunsTheStandardProgramsOfTheInstall) {
  TempDir root, run;
  const std::string prefix = root / "usr";
  const std::string rpg = prefix + "/" + RPG_INSTALL_GAMESDIR + "/rpg";
  fs::create_directories(fs::path(rpg).parent_path());
  fs::copy_file(RPG_BINARY, rpg);
  const std::string games = prefix + "/" + RPG_INSTALL_DATADIR + "/rpg/games";
  const std::string libexec = prefix + "/" + RPG_INSTALL_LIBEXECDIR + "/rpg";
  writeProgram(libexec + "/programs", "fight",
               "echo \"standard fight $1\" >> calls.log; printf 'Quit\\r\\n' > temp.loc");
  writeProgram(libexec + "/games/own", "fight",
               "echo \"own fight $1\" >> calls.log; printf 'Quit\\r\\n' > temp.loc");
  for (const char* name : {"land", "own"}) {
    // Every cell may start a battle; no program in the data.
    writeMinimalGame(games + "/" + name);
    for (const char* program : {"cinema", "fight", "villages", "stats"})
      fs::remove(games + "/" + name + "/" + program);
    Bytes map(8192);
    for (int k = 0; k < 4096; ++k) map[2 * k] = 31;
    writeFile(games + "/" + name, "map/rpg.map", imageFile(map));
  }
  writeFile(run.path(), "battle.script",
            "type Enter\ntype Enter\ntype n\nhold Right\nframes 400\nend\n");
  const struct {
    const char* game;
    std::string called, event;
  } cases[] = {
      {"land", "standard fight fight\\", "program \"fight\" standard"},
      {"own", "own fight fight\\", "program \"fight\" game"},
  };
  for (const auto& c : cases) {
    const std::string trace = run / (std::string(c.game) + ".trace");
    RunOutcome r = runToEnd(rpg.c_str(), {"--headless", "--game", c.game, "--script",
                                          run / "battle.script", "--trace", trace},
                            run.path());
    EXPECT_EQ(r.status, 0) << c.game << ": " << r.err;
    const std::string mirror = run / (std::string(".data/rpg/saves/") + c.game);
    EXPECT_EQ(readText(mirror + "/calls.log").rfind(c.called, 0), 0u)
        << c.game << ": " << readText(mirror + "/calls.log");
    EXPECT_NE(readText(trace).find(" " + c.event + "\n"), std::string::npos) << c.game;
    EXPECT_EQ(readText(trace).find(root.path()), std::string::npos) << "no host path in the trace";
  }
  EXPECT_FALSE(fs::exists(run / ".data/rpg/saves/land/fight"));
  EXPECT_EQ(standardProgramsFolder(), (fs::path(RPG_BINARY).parent_path() / "programs").string());
}

}  // namespace
