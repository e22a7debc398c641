// rpgtool new: the skeleton it carries is the skeleton folder and the demo's
// art, byte for byte, the programs' templates only those asked for, and it
// never writes over a folder that holds files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/gamedir.h"
#include "tools/rpgtool/forms.h"
#include "tools/rpgtool/newgame.h"

namespace {

namespace fs = std::filesystem;

// Makes new games in temporary folders and compares what is on the disk with the sources the files
// should come from. The first test asks for both languages and traces each file back to the
// skeleton or the demo. The next two cover the choice of languages, from parseOwnPrograms to the
// files newGame writes or the Failure thrown. The last one checks that a folder in use is refused
// and left alone.
TEST(RpgtoolNew, WritesTheSkeletonAndTheDemosArtAsTheyAre) {
  TempDir dir;
  const std::string game = dir / "my-game";
  rpgtool::newGame(game, rpgtool::OwnPrograms{true, true});
  const std::string skeleton = std::string(RPG_SOURCE_DIR) + "/tools/rpgtool/skeleton";
  int templates = 0, art = 0;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), game).string();
    SCOPED_TRACE(rel);
    std::string from = skeleton + "/" + rel;
    if (fileExists(from)) {
      ++templates;
    } else {
      // A file that is not in the skeleton must be demo art under src/. substr(4) drops that
      // prefix, so src/a.png is compared with demo/game/a.png.
      ASSERT_EQ(rel.rfind("src/", 0), 0u) << "neither a template nor the demo's";
      from = std::string(RPG_SOURCE_DIR) + "/demo/game/" + rel.substr(4);
      ++art;
    }
    EXPECT_EQ(readFile(e.path().string()), readFile(from));
    struct stat st{};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    // The equality works both ways: stats.py must be executable, and no other file may be.
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, rel == "programs/stats.py");
  }
  int skeletonFiles = 0;
  for (const auto& e : fs::recursive_directory_iterator(skeleton)) skeletonFiles += e.is_regular_file();
  // The loop above walks only the new game, so a template that was not written would go unnoticed
  // there. Equal counts catch it.
  EXPECT_EQ(templates, skeletonFiles);
  EXPECT_GT(art, 0);
  EXPECT_EQ(static_cast<std::size_t>(templates + art), rpgtool::skeletonFileCount);
}

// Which of the programs' templates a new game gets, by --programs.
TEST(RpgtoolNew, GetsTheTemplatesOfTheProgramsAskedFor) {
  struct Case {
    const char* list;  // nullptr: no --programs
    bool fightC, statsPy, build;
  };
  // The build files come with C or Python alike, and the order of the list does not matter.
  const Case cases[] = {
      {nullptr, false, false, false},
      {"c", true, false, true},
      {"python", false, true, true},
      {"python,c", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "(none)");
    TempDir dir;
    const std::string game = dir / "g";
    rpgtool::newGame(game, c.list ? rpgtool::parseOwnPrograms(c.list) : rpgtool::OwnPrograms{});
    EXPECT_EQ(fileExists(game + "/programs/fight.c"), c.fightC);
    EXPECT_EQ(fileExists(game + "/programs/fight.script"), c.fightC);
    EXPECT_EQ(fileExists(game + "/programs/stats.py"), c.statsPy);
    EXPECT_EQ(fileExists(game + "/programs/stats.script"), c.statsPy);
    EXPECT_EQ(fileExists(game + "/programs/CMakeLists.txt"), c.build);
    EXPECT_EQ(fileExists(game + "/programs/README.md"), c.build);
    // The data-only game is there whatever the programs.
    EXPECT_TRUE(fileExists(game + "/src/villages.toml"));
    EXPECT_TRUE(fileExists(game + "/README.md"));
  }
}

TEST(RpgtoolNew, RefusesAProgramsListOfAnUnknownLanguage) {
  // An empty item is refused at the start, middle or end of the list, and so is a capital letter.
  for (const char* list : {"cobol", "c,", ",python", "c,,python", "C"}) {
    SCOPED_TRACE(list);
    try {
      rpgtool::parseOwnPrograms(list);
      ADD_FAILURE() << "taken";
    } catch (const rpgtool::Failure& f) {
      EXPECT_EQ(f.status, 2);
      EXPECT_NE(f.message.find("none of c, python"), std::string::npos) << f.message;
    }
  }
}

TEST(RpgtoolNew, RefusesAFolderThatHoldsFiles) {
  TempDir dir;
  writeFile(dir.path(), "mine.txt", std::string("keep\n"));
  EXPECT_THROW(rpgtool::newGame(dir.path()), rpgtool::Failure);
  // The refusal must come before the first write: the user's file is unchanged and no README.md
  // has appeared.
  EXPECT_EQ(readText(dir / "mine.txt"), "keep\n");
  EXPECT_FALSE(fileExists(dir / "README.md"));
}

}  // namespace
