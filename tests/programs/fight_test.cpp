#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programs/siblings.h"
#include "tests/programs/programs_support.h"

namespace {

using FightTest = SiblingTest;

// Enough Attacks for any battle of these tests.
std::string attacks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "type Enter\n";
  return s;
}

// Every line but level, HP and MP (lines 2 to 6) as it was, byte for byte.
void expectOthersKept(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  ASSERT_EQ(after.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i)
    if (i < 1 || i > 5) {
      EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
}

TEST_F(FightTest, AWinOverAFoeOfTheHerosLevelRaisesIt) {
  auto before = sampleRecord(1, 24, 24, 6, 6);
  writeRecord(before);
  ASSERT_TRUE(run(attacks(20), [] { runFight("fight\\grass1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  auto after = record();
  expectOthersKept(before, after);
  EXPECT_EQ(after[1], "  level = 2 ");
  EXPECT_EQ(after[3], "  maxhp = 29  ");
  EXPECT_EQ(after[4], "  mp = 8  ");
  EXPECT_EQ(after[5], "  maxmp = 8  ");
  // The slime hits for 2 to 4 at most three times before it falls.
  int hp = std::stoi(after[2].substr(7, 4));
  EXPECT_GE(hp, 29 - 12);
  EXPECT_LE(hp, 29 - 2);
  EXPECT_EQ(after[2].substr(11), " ; hit points");
}

TEST_F(FightTest, MagicCostsThreeMp) {
  // Level 20: one spell ends the slime, which cannot teach such a hero.
  auto before = sampleRecord(20, 50, 50, 7, 9);
  writeRecord(before);
  ASSERT_TRUE(run("type Down Enter\n", [] { runFight("fight\\grass1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  auto after = record();
  expectOthersKept(before, after);
  EXPECT_EQ(after[1], "  level = 20");
  EXPECT_EQ(after[2], "  hp = 50   ; hit points");
  EXPECT_EQ(after[4], "  mp = 4  ");
}

TEST_F(FightTest, MagicWithoutMpIsRefusedAndTheBattleGoesOn) {
  writeRecord(sampleRecord(20, 50, 50, 2, 9));
  ASSERT_TRUE(run("type Down Enter\n" + attacks(5), [] { runFight("fight\\grass1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  EXPECT_EQ(record()[4], "  mp = 2  ");
  // Refused magic gives the foe no turn; one attack ends it.
  EXPECT_EQ(record()[2], "  hp = 50   ; hit points");
}

TEST_F(FightTest, FleeingAnswersWonAndTeachesNothing) {
  writeRecord(sampleRecord(1, 999, 999, 6, 6));
  std::string flee;
  for (int i = 0; i < 30; ++i) flee += "type Up Enter\n";
  ASSERT_TRUE(run(flee, [] { runFight("fight\\cave1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  EXPECT_EQ(record()[1], "  level = 1 ");
}

TEST_F(FightTest, ADefeatAnswersQuitAfterItsScreen) {
  auto before = sampleRecord(1, 3, 24, 0, 6);
  writeRecord(before);
  // The troll hits for at least 7: the first attack is the last.
  ASSERT_TRUE(run(attacks(1), [] { runFight("fight\\cave1"); }));
  EXPECT_EQ(answer(), "Quit\r\n");
  auto after = record();
  expectOthersKept(before, after);
  EXPECT_EQ(after[2], "  hp = 0    ; hit points");
  EXPECT_EQ(after[1], "  level = 1 ");
  EXPECT_GT(frames, 280u);  // the defeat screen stayed up
}

TEST_F(FightTest, UnknownTerrainAndMissingPicturesStillFight) {
  writeRecord(sampleRecord(20, 50, 50, 7, 9));
  ASSERT_TRUE(run(attacks(3), [] { runFight("fight\\nowhere"); }));
  EXPECT_EQ(answer(), "Won\r\n");
}

TEST_F(FightTest, ValuesThatAreNoNumbersOfTheirColumnsAreKeptInRange) {
  auto before = sampleRecord(1, 24, 24, 6, 6);
  before[1] = "  level = -7";        // below 1
  before[2] = "  hp = 9E99";          // a huge real
  before[3] = "  maxhp = &HFF";       // 255, as the game reads numbers
  before[4] = "  mp = xyz";
  before[5] = "  maxmp = 99999";      // 999 in its three columns
  writeRecord(before);
  ASSERT_TRUE(run("type Enter\n" + attacks(20), [] { runFight("fight\\grass1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  auto after = record();
  expectOthersKept(before, after);
  // Level 1, then 2 from the slime; HP no more than their most; the most
  // MP stays 999 and the columns after it stay as they were.
  EXPECT_EQ(after[1], "  level = 2 ");
  EXPECT_EQ(after[3], "  maxhp = 260 ");
  int hp = std::stoi(after[2].substr(7, 4));
  EXPECT_GT(hp, 240);
  EXPECT_LE(hp, 260);
  EXPECT_EQ(after[4], "  mp = 2  ");
  EXPECT_EQ(after[5], "  maxmp = 99999");
}

struct BadRecord {
  const char* name;
  int lines;        // lines of the sample record written; -1: no file; -2: no folder
};

class FightBadRecordTest : public SiblingTest, public testing::WithParamInterface<BadRecord> {};

TEST_P(FightBadRecordTest, SaysSoAndTheMapResumes) {
  const BadRecord& c = GetParam();
  std::string before;
  if (c.lines >= 0) {
    auto l = sampleRecord(1, 24, 24, 6, 6);
    l.resize(static_cast<std::size_t>(c.lines));
    writeRecord(l);
    before = readText(dir / "saves/p1.nfo");
  } else if (c.lines == -2) {
    std::filesystem::remove_all(dir / "saves");
  }
  ASSERT_TRUE(run("type Enter\n", [] { runFight("fight\\grass1"); }));
  EXPECT_EQ(answer(), "Won\r\n");
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FightBadRecordTest,
                         testing::Values(BadRecord{"Missing", -1}, BadRecord{"NoFolder", -2},
                                         BadRecord{"Empty", 0}, BadRecord{"NineteenLines", 19}),
                         [](const testing::TestParamInfo<BadRecord>& i) { return i.param.name; });

}  // namespace
