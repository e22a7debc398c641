// rpgtool check of a game's description against its other files: faults
// planted one at a time in a small game that otherwise checks clean.
#include "tools/rpgtool/descriptioncheck.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/gamedir.h"
#include "tests/tools/tools_support.h"
#include "tools/rpgtool/check.h"

namespace {

// plantedCases quotes line numbers and snippets of this text, so an edit here must be matched
// there. Frame 4 is the last one accepted in the 320-wide strip; the case frameOutsideStrip moves
// it to 5.
const char* baseBattles = R"([battle]
strip = 'battles\foes.pic'

[foe.slime]
name = "Slime"
frame = 4
hp = 3

[[terrain]]
backdrop = "grass1"
foes = [ { foe = "slime" } ]
)";

// The section names v1 and cave match the link records that writeDescribedGame plants, and the
// boss takes its foe from baseBattles. Line numbers in plantedCases count from the top of this
// text too.
const char* baseVillages = R"([village.v1]
name = "V"
picture = 'towns\v1.pic'
exit = [5, 6]

[boss.cave]
foe = "slime"
backdrop = "grass1"
flag = "won"
exit = [6, 7]
)";

std::string scenes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "[[scene]]\npicture = 'scenes\\s1.pic'\n";
  return s;
}

// Records are 12 bytes each, row by row in 64 columns, after the 7 header bytes: (5, 5) starts at
// 7 + 12 * 325 = 3907. Only the characters of record are overwritten, so the rest of the entry
// keeps what it held, and lnk must already have its full length.
void putLink(Bytes& lnk, int x, int y, const std::string& record) {
  std::copy(record.begin(), record.end(), lnk.begin() + 7 + 12 * (64 * y + x));
}

// The small game: the minimal game without programs of its own, its
// pictures, the links v1 at (5, 5) and cave at (6, 6), a blocked cell at
// (9, 9), and a description that checks clean.
void writeDescribedGame(const std::string& dir) {
  // This comes first because the map and link files it makes are read back and changed below.
  writeMinimalGame(dir);
  // A program of the game's own would exempt its part of the description from the checks.
  for (const char* p : {"cinema", "fight", "villages", "stats"}) std::filesystem::remove(dir + "/" + p);
  for (const char* p : {"graphics/status.pic", "battles/grass1.pic", "towns/v1.pic", "scenes/s1.pic"})
    writeFile(dir, p, imageFile(Bytes(64000, 1)));
  // 96 rows are just enough for the strip; short.pic below, with 50, is there for the case
  // stripTooShort.
  writeFile(dir, "battles/foes.pic", imageFile(Bytes(320 * 96, 2)));
  writeFile(dir, "battles/short.pic", imageFile(Bytes(320 * 50, 2)));
  // Three bytes do not even fill the 7-byte header of an image file.
  writeFile(dir, "scenes/tiny.pic", std::string("abc"));
  Bytes map = readFile(dir + "/map/rpg.map");
  // Cells take two bytes each: (9, 9) is cell 585, so its first byte is at 7 + 1170 = 1177. The
  // case exitBlocked expects the value 20 in its message.
  map[7 + 2 * (64 * 9 + 9)] = 20;
  writeFile(dir, "map/rpg.map", map);
  Bytes lnk = readFile(dir + "/map/rpg.lnk");
  putLink(lnk, 5, 5, "v1");
  putLink(lnk, 6, 6, "cave");
  writeFile(dir, "map/rpg.lnk", lnk);
  writeFile(dir, "battles.toml", std::string(baseBattles));
  writeFile(dir, "villages.toml", std::string(baseVillages));
  // Seven is the number the intro asks for; fewer would add a warning to every case.
  writeFile(dir, "scenes.toml", scenes(7));
}

// Reading and checking add to the same list, so a finding from either step shows up in the result.
// A description that cannot be read fails the test here but does not stop it.
std::vector<Finding> checked(const std::string& dir) {
  Description d;
  std::vector<Finding> found;
  EXPECT_TRUE(readDescription(dir, d, found));
  rpgtool::checkDescription(dir, d, found);
  return found;
}

// Used as the failure message, so that a wrong count shows which findings there were.
std::string allFindings(const std::vector<Finding>& fs) {
  std::string s;
  for (const auto& f : fs) s.append(describeFinding(f)).append("\n");
  return s;
}

TEST(DescriptionCheck, TheSmallGameChecksClean) {
  TempDir dir;
  writeDescribedGame(dir.path());
  std::vector<Finding> found = checked(dir.path());
  EXPECT_TRUE(found.empty()) << allFindings(found);
}

// One change to one description file and the single finding it must cause. Only the first
// occurrence of from is replaced.
struct Planted {
  const char* name;
  const char* file;  // the description file changed
  const char* from;  // replaced by to; "" replaces the whole file
  std::string to;
  const char* prefix;  // of the one finding
  const char* words;
  bool warning;
};

// Each change must cause one finding and no second one. That is why sceneNotAPicture adds six good
// scenes to its bad one, keeping the count at seven, and why exitOnLink uses (5, 5), a cell that
// may be entered but holds the link v1. In linkUndescribed and fewScenes the prefix has no line
// number, since what is reported is something absent.
const Planted plantedCases[] = {
    {"villagePictureMissing", "villages.toml", "towns\\v1.pic", "towns\\v9.pic", "villages.toml:3: village.v1.picture",
     "\"towns\\v9.pic\" is missing", false},
    {"sceneNotAPicture", "scenes.toml", "", "[[scene]]\npicture = 'scenes\\tiny.pic'\n" + scenes(6),
     "scenes.toml:2: scene[1].picture", "is not a picture: only 3 bytes", false},
    {"terrainPictureMissing", "battles.toml", "\"grass1\"\nfoes", "\"desert9\"\nfoes", "battles.toml:10: terrain[1].backdrop",
     "\"battles\\desert9.pic\" is missing", false},
    {"bossBackdropMissing", "villages.toml", "backdrop = \"grass1\"", "backdrop = \"cave1\"", "villages.toml:8: boss.cave.backdrop",
     "\"battles\\cave1.pic\" is missing", false},
    {"stripMissing", "battles.toml", "foes.pic", "none.pic", "battles.toml:2: battle.strip", "is missing", false},
    {"frameOutsideStrip", "battles.toml", "frame = 4", "frame = 5", "battles.toml:6: foe.slime.frame",
     "outside the 320-wide strip", false},
    {"stripTooShort", "battles.toml", "foes.pic", "short.pic", "battles.toml:2: battle.strip", "has 50 rows, fewer than the 96",
     false},
    {"exitBlocked", "villages.toml", "exit = [5, 6]", "exit = [9, 9]", "villages.toml:4: village.v1.exit",
     "may not enter (value 20)", false},
    {"exitOnLink", "villages.toml", "exit = [6, 7]", "exit = [5, 5]", "villages.toml:10: boss.cave.exit",
     "is on the link \"v1\"", false},
    {"linkUndescribed", "villages.toml", "[boss.cave]", "[boss.cavern]", "villages.toml: village.cave",
     "the link \"cave\" at (6, 6) of map\\rpg.lnk has no village or boss", false},
    {"fewScenes", "scenes.toml", "", scenes(2), "scenes.toml: scene", "2 scenes: the intro asks for 7", true},
};

class PlantedFault : public ::testing::TestWithParam<Planted> {};

// Writes the clean game, plants the fault in one file and compares place, words and severity of
// the finding.
TEST_P(PlantedFault, IsFoundWhereTheDescriptionSaysIt) {
  const Planted& c = GetParam();
  TempDir dir;
  writeDescribedGame(dir.path());
  std::string text = readText(dir / c.file);
  if (*c.from) {
    std::size_t at = text.find(c.from);
    // Stops the case when the base text no longer holds the snippet, as replace would throw at
    // npos.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
  } else {
    text = c.to;
  }
  writeFile(dir.path(), c.file, text);
  std::vector<Finding> found = checked(dir.path());
  ASSERT_EQ(found.size(), 1u) << allFindings(found);
  std::string said = describeFinding(found[0]);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(said.rfind(c.prefix, 0), 0u) << said;
  EXPECT_NE(said.find(c.words), std::string::npos) << said;
  EXPECT_EQ(found[0].warning, c.warning) << said;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedFault, ::testing::ValuesIn(plantedCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DescriptionCheck, AGameOwnProgramReadsWhatItLikes) {
  // Its own villages and cinema: their parts of the description are not
  // held to the game's files.
  TempDir dir;
  writeDescribedGame(dir.path());
  // With the standard programs, the picture 'none', the blocked exit (9, 9) and the single scene
  // below would all be findings.
  writeFile(dir.path(), "villages.toml", std::string(baseVillages) + "\n[village.v2]\nname = \"W\"\npicture = 'none'\nexit = [9, 9]\n");
  writeFile(dir.path(), "scenes.toml", scenes(1));
  writeProgram(dir.path(), "villages", "true");
  writeProgram(dir.path(), "cinema", "true");
  std::vector<Finding> found = checked(dir.path());
  EXPECT_TRUE(found.empty()) << allFindings(found);
}

// Goes through three states of one directory: no description, a description with an error, and one
// with a warning only.
TEST(DescriptionCheck, RpgtoolCheckCountsItsErrorsAndLeavesOldGamesAlone) {
  TempDir dir;
  // A game without description files: nothing of this is said.
  writeMinimalGame(dir.path());
  // Findings about other files are allowed here; only those naming a .toml file are ruled out.
  for (const rpgtool::Finding& f : rpgtool::checkGame(dir.path()))
    EXPECT_EQ(f.file.find(".toml"), std::string::npos) << f.file << ": " << f.text;

  writeDescribedGame(dir.path());
  // Its own battle, villages and status screen; the standard cinema.
  for (const char* p : {"fight", "villages", "stats"}) writeProgram(dir.path(), p, "true");
  // Three scenes are too few, but this warning must stay unsaid while items.toml has its error; it
  // appears once that file is removed.
  writeFile(dir.path(), "scenes.toml", scenes(3));
  writeFile(dir.path(), "items.toml", std::string("[item.potion]\nname = \"Potion\"\nprice = -2\n"));
  ToolRun r = runRpgtool({"check", dir.path()});
  EXPECT_EQ(r.status, 1) << r.output << r.error;
  EXPECT_NE(r.output.find(dir.path() + "/items.toml:3: item.potion.price: error: must be 0 to 99999, not -2\n"),
            std::string::npos)
      << r.output;
  // The faults of the files come first; the game's files are held to a
  // description only once it reads without error.
  EXPECT_EQ(r.output.find("scenes.toml"), std::string::npos) << r.output;
  // The colon and space before the number keep a count such as 11 from matching.
  EXPECT_NE(r.output.find(": 1 error, "), std::string::npos) << r.output;

  // Warnings alone do not fail the check.
  std::filesystem::remove(dir / "items.toml");
  r = runRpgtool({"check", dir.path()});
  EXPECT_EQ(r.status, 0) << r.output << r.error;
  EXPECT_NE(r.output.find(dir.path() + "/scenes.toml: scene: warning: 3 scenes"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(": 0 errors, "), std::string::npos) << r.output;
}

}  // namespace
