// The game description's reader: every fault names the file, the line and
// the key; a good description reads into the values written.
#include "programs/description.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/gamedir.h"

namespace {

std::string allFindings(const std::vector<Finding>& fs) {
  std::string s;
  for (const auto& f : fs) s.append(describeFinding(f)).append("\n");
  return s;
}

struct Broken {
  const char* name;
  const char* file;
  const char* text;
  const char* prefix;  // of the one finding: "FILE:LINE: KEY"
  const char* words;   // in what is said of it
};

const Broken brokenCases[] = {
    {"syntax", "game.toml", "[game]\nname = \"A\"\nauthor = = 2\n", "game.toml:3: ", "unknown value"},
    {"tableTwice", "game.toml", "[game]\nname = \"A\"\n[game]\nversion = \"1\"\n", "game.toml:3: ", "already exists"},
    {"unknownKey", "game.toml", "[game]\nname = \"A\"\nnmae = \"B\"\n", "game.toml:3: game.nmae", "unknown key"},
    {"unknownTable", "game.toml", "[game]\nname = \"A\"\n\n[hreo]\nattack = 1\n", "game.toml:4: hreo", "unknown key"},
    {"wrongType", "game.toml", "[start]\ngold = \"many\"\n", "game.toml:2: start.gold", "must be an integer, not a string"},
    {"outOfRange", "game.toml", "[start]\ngold = 1000000\n", "game.toml:2: start.gold", "must be 0 to 999999, not 1000000"},
    {"unknownEnum", "game.toml", "[levels]\nup = \"faster\"\n", "game.toml:2: levels.up", "\"faster\" is none of experience, stronger-foe"},
    {"unknownMenuWord", "game.toml", "[status]\nmenu = [\"resume\", \"dance\", \"quit\"]\n", "game.toml:2: status.menu[2]", "\"dance\" is none of"},
    {"menuWithoutQuit", "game.toml", "[status]\nmenu = [\"resume\"]\n", "game.toml:2: status.menu", "must hold \"quit\""},
    {"badFlagId", "game.toml", "[start]\nflags = [\"Met Maren\"]\n", "game.toml:2: start.flags[1]", "is not an id"},
    {"nameNotAscii", "game.toml", "[game]\nname = \"Isle \u00e9\"\n", "game.toml:2: game.name", "printable ASCII"},
    {"levelTwice", "game.toml", "[levels]\n[[levels.level]]\nlevel = 2\n[[levels.level]]\nlevel = 2\n",
     "game.toml:5: levels.level[2].level", "two entries"},
    {"levelMissing", "game.toml", "[levels]\n[[levels.level]]\nhp = 2\n", "game.toml:2: levels.level[1].level", "missing"},
    {"unknownItemAtStart", "game.toml", "[start]\nitems = { potion = 2 }\n", "game.toml:2: start.items", "no item \"potion\""},
    {"unknownSpellInLevels", "game.toml", "[[levels.level]]\nlevel = 1\nspells = [\"fire\"]\n",
     "game.toml:3: levels.level[1].spells", "no spell \"fire\""},
};

class BrokenDescription : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenDescription, NamesFileLineAndKey) {
  const Broken& c = GetParam();
  Description d;
  std::vector<Finding> faults;
  EXPECT_FALSE(readDescriptionTexts({{c.file, c.text}}, "isle", d, faults));
  ASSERT_EQ(faults.size(), 1u) << allFindings(faults);
  std::string said = describeFinding(faults[0]);
  EXPECT_EQ(said.rfind(c.prefix, 0), 0u) << said;
  EXPECT_NE(said.find(c.words), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), std::string::npos) << said;
  EXPECT_FALSE(faults[0].warning);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenDescription, ::testing::ValuesIn(brokenCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Description, NoFilesAndEmptyFilesReadAsTheDefaults) {
  for (const std::map<std::string, std::string>& files :
       {std::map<std::string, std::string>{}, std::map<std::string, std::string>{{"game.toml", ""}, {"battles.toml", ""}}}) {
    Description d;
    std::vector<Finding> faults;
    EXPECT_TRUE(readDescriptionTexts(files, "isle", d, faults));
    EXPECT_TRUE(faults.empty()) << allFindings(faults);
    EXPECT_EQ(d.game.name, "isle");
    EXPECT_EQ(d.hero.attack, 2);
    EXPECT_EQ(d.levels.max, 99);
    EXPECT_EQ(d.status.menu, (std::vector<std::string>{"resume", "save", "quit"}));
  }
}

TEST(Description, ReadsTheGameFile) {
  const char* game = R"(# An author's notes are free.
[game]
name = "Isle of Dawn"
author = "Ann"
x-note = "kept to myself"

[start]
gold = 35
flags = ["met_maren"]

[hero]
attack = 4

[levels]
up = "stronger-foe"
attack = 1.5
max = 20
[[levels.level]]
level = 2
exp = 15
hp = 3

[status]
show = ["name", "gold"]
menu = ["resume", "items", "quit"]

[x-drafts]
anything = 1
)";
  Description d;
  std::vector<Finding> faults;
  ASSERT_TRUE(readDescriptionTexts({{"game.toml", game}}, "isle", d, faults)) << allFindings(faults);
  EXPECT_EQ(d.game.name, "Isle of Dawn");
  EXPECT_EQ(d.game.author, "Ann");
  EXPECT_EQ(d.game.version, "");
  EXPECT_EQ(d.start.gold, 35);
  EXPECT_EQ(d.start.flags, std::vector<std::string>{"met_maren"});
  EXPECT_EQ(d.hero.attack, 4);
  EXPECT_EQ(d.hero.defence, 0);
  EXPECT_EQ(d.levels.up, Levels::Up::strongerFoe);
  EXPECT_DOUBLE_EQ(d.levels.attack, 1.5);
  EXPECT_EQ(d.levels.max, 20);
  ASSERT_EQ(d.levels.entries.size(), 1u);
  EXPECT_EQ(d.levels.entries[0].level, 2);
  EXPECT_EQ(d.levels.entries[0].exp, 15);
  EXPECT_EQ(d.levels.entries[0].hp, 3);
  EXPECT_EQ(d.levels.entries[0].where.line, 18);
  EXPECT_EQ(d.status.show, (std::vector<std::string>{"name", "gold"}));
  EXPECT_EQ(d.status.menu, (std::vector<std::string>{"resume", "items", "quit"}));
}

TEST(Description, ReadsTheFolderWithNamesOfAnyCaseAndBoundsItsFiles) {
  TempDir dir;
  writeFile(dir.path(), "Game.TOML", std::string("[game]\nname = \"Isle\"\n"));
  Description d;
  std::vector<Finding> faults;
  EXPECT_TRUE(readDescription(dir.path(), d, faults)) << allFindings(faults);
  EXPECT_EQ(d.game.name, "Isle");
  EXPECT_EQ(readGameInfo(dir.path()).name, "Isle");

  // Larger than the bound: a fault, not read.
  writeFile(dir.path(), "battles.toml", std::string("# ") + std::string(largestDescriptionFile, 'x') + "\n");
  // A FIFO is refused, never waited on.
  ASSERT_EQ(::mkfifo((dir / "items.toml").c_str(), 0600), 0);
  faults.clear();
  EXPECT_FALSE(readDescription(dir.path(), d, faults));
  ASSERT_EQ(faults.size(), 2u) << allFindings(faults);
  EXPECT_EQ(describeFinding(faults[0]).rfind("battles.toml: ", 0), 0u) << allFindings(faults);
  EXPECT_NE(faults[0].what.find("larger than"), std::string::npos) << allFindings(faults);
  EXPECT_EQ(describeFinding(faults[1]).rfind("items.toml: ", 0), 0u) << allFindings(faults);
  EXPECT_NE(faults[1].what.find("not a regular file"), std::string::npos) << allFindings(faults);
}

TEST(Description, GameInfoIsTheFolderNameWithoutAFileOrAName) {
  TempDir top;
  std::string game = top / "my-game";
  ::mkdir(game.c_str(), 0755);
  EXPECT_EQ(readGameInfo(game).name, "my-game");
  EXPECT_EQ(readGameInfo(game + "/").name, "my-game");
  writeFile(game, "game.toml", std::string("[game]\nauthor = \"Ann\"\nname = = broken\n"));
  GameInfo info = readGameInfo(game);
  EXPECT_EQ(info.name, "my-game");
  writeFile(game, "game.toml", std::string("[game]\nauthor = \"Ann\"\nversion = \"2\"\n"));
  info = readGameInfo(game);
  EXPECT_EQ(info.name, "my-game");
  EXPECT_EQ(info.author, "Ann");
  EXPECT_EQ(info.version, "2");
}

}  // namespace
