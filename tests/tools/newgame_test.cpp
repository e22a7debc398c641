// rpgtool new: the skeleton it carries is the skeleton folder and the demo's
// art, byte for byte, and it never writes over a folder that holds files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "tests/support/gamedir.h"
#include "tools/rpgtool/forms.h"
#include "tools/rpgtool/newgame.h"

namespace {

namespace fs = std::filesystem;

TEST(RpgtoolNew, WritesTheSkeletonAndTheDemosArtAsTheyAre) {
  TempDir dir;
  const std::string game = dir / "my-game";
  rpgtool::newGame(game);
  const std::string skeleton = std::string(RPG_SOURCE_DIR) + "/tools/rpgtool/skeleton";
  int templates = 0, art = 0;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), game).string();
    SCOPED_TRACE(rel);
    std::string from = skeleton + "/" + rel;
    // A file with the same path in the skeleton is a template. The others must lie under src/, and
    // dropping those four characters gives the demo path: src/map/rpg.map.txt is compared with
    // demo/game/map/rpg.map.txt.
    if (fileExists(from)) {
      ++templates;
    } else {
      ASSERT_EQ(rel.rfind("src/", 0), 0u) << "neither a template nor the demo's";
      from = std::string(RPG_SOURCE_DIR) + "/demo/game/" + rel.substr(4);
      ++art;
    }
    EXPECT_EQ(readFile(e.path().string()), readFile(from));
    struct stat st{};
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    // Checks both ways: this program must have the owner's execute bit and no other file may.
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, rel == "programs/stats.py");
  }
  // The loop above sees just what was written, so a template left out shows up here, where the
  // skeleton folder itself is counted.
  int skeletonFiles = 0;
  for (const auto& e : fs::recursive_directory_iterator(skeleton)) skeletonFiles += e.is_regular_file();
  EXPECT_EQ(templates, skeletonFiles);
  EXPECT_GT(art, 0);
  EXPECT_EQ(static_cast<std::size_t>(templates + art), rpgtool::skeletonFileCount);
}

TEST(RpgtoolNew, RefusesAFolderThatHoldsFiles) {
  TempDir dir;
  writeFile(dir.path(), "mine.txt", std::string("keep\n"));
  EXPECT_THROW(rpgtool::newGame(dir.path()), rpgtool::Failure);
  EXPECT_EQ(readText(dir / "mine.txt"), "keep\n");
  // A missing README.md shows that the refusal came before the skeleton was written.
  EXPECT_FALSE(fileExists(dir / "README.md"));
}

}  // namespace
