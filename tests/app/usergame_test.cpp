// The player's mirror of a game: links to the data, copies of what the game
// and its programs write, the writes kept out of the original, and each
// refresh in step with an original that changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "os/files/fileio.h"
#include "os/files/gamefiles.h"
#include "os/files/usergame.h"
#include "rt/gamefilenames.h"
#include "tests/support/gamedir.h"

namespace {

namespace fs = std::filesystem;

class UserGameTest : public ::testing::Test {
 protected:
  TempDir original, programs, home;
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
  ~UserGameTest() override { setGameDirectory("."); }

  const InPlaceFiles inPlace{{gameFiles::handOff}, {gameFiles::savesFolder}};

  UserGameResult refresh(const std::string& origin = "game") {
    std::string error;
    UserGameResult r =
        refreshUserGame({original.path(), programs.path()}, mirror, origin, inPlace, error);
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
  EXPECT_EQ(before.st_ino, after.st_ino);
}

// The game's safe replacement in a mirror replaces a link with the player's
// file and never writes the original it names.
TEST_F(UserGameTest, AWriteReplacesTheLinkAndLeavesTheOriginal) {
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
  EXPECT_EQ(readText(mirror + "/map/rpg.map"), "the player's map");
  EXPECT_EQ(readText(mirror + "/saves/1.sav"), "saved");
}

TEST_F(UserGameTest, ARefreshFollowsTheOriginalButKeepsThePlayersFiles) {
  ASSERT_EQ(refresh(), UserGameResult::ready);
  writeFile(mirror, "saves/p1.nfo", "the player's record");
  writeFile(mirror, "saves/1.sav", "written in place by a program");
  // An update of the game: a new picture, one gone, new contents of both
  // copies, a slot gone.
  writeFile(original.path(), "graphics/new.pic", "new");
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
  fs::remove_all(programs / "map");
  ASSERT_EQ(refresh(), UserGameResult::ready);
  EXPECT_FALSE(fs::exists(mirror + "/map/rpg.map"));
  EXPECT_FALSE(fs::is_symlink(mirror + "/map/rpg.map"));
  EXPECT_TRUE(fs::is_directory(mirror + "/map")) << "the game's folder is still there";
}

TEST_F(UserGameTest, AFolderOfAnotherGameIsNotTakenOver) {
  ASSERT_EQ(refresh("one game"), UserGameResult::ready);
  EXPECT_EQ(refresh("another game"), UserGameResult::otherGame);
  TempDir other;
  writeFile(other.path(), "notes.txt", "mine");
  std::string error;
  EXPECT_EQ(refreshUserGame({original.path()}, other.path(), "game", inPlace, error),
            UserGameResult::otherGame);
  EXPECT_EQ(fs::directory_iterator(other.path())->path().filename(), "notes.txt");
  EXPECT_FALSE(isUserGameDirectory(other.path()));
}

}  // namespace
