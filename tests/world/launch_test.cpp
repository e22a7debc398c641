#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/files/gamefiles.h"
#include "rt/state.h"
#include "tests/support/gamedir.h"
#include "tests/support/world_support.h"
#include "world/encounters.h"
#include "world/links.h"
#include "world/maploop.h"

namespace {

// A seed whose first number picks transition k.
uint32_t seedForTransition(int k) {
  // The search has no upper bound, so k must be a value the rounding can yield; the tests here use
  // 0 to 3.
  for (uint32_t s = 1;; ++s) {
    Generator g{s};
    if (roundEven(g.next() * 3) == k) return s;
  }
}

class LaunchTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    setGameDirectory(dir.path());
    m.setGraphicsMode();
    for (auto& c : state.tileMap) c = 60;
    state.playerX = 5;
    state.playerY = 6;
    // Cell 32 gives an empty command line, so nothing overwrites temp.loc and runBattle reads what
    // answer() put there.
    state.tileMap[64 * 6 + 5] = 32;  // a battle cell with no battle program
    // A non-zero fill makes each pixel that a transition blackens show up.
    std::memset(m.screen(), 77, 64000);
  }
  void answer(const std::string& text) { writeFile(dir.path(), "temp.loc", text); }
  bool paletteBlack() {
    for (uint8_t v : m.dacRegisters())
      if (v) return false;
    return true;
  }
  TempDir dir;
};

TEST_F(LaunchTest, SquaresFollowTheGeneratorColumnFirst) {
  state.randomSeed = seedForTransition(0);
  answer("fine\r\n");
  Generator g{state.randomSeed};
  // runBattle spends the first number on choosing the transition, so the replay must skip it
  // before the squares begin.
  g.next();
  std::vector<uint8_t> expected(64000, 77);
  // Both ends count: 301 squares at two numbers each, plus the transition's one, make 603 draws,
  // which the seed comparison below confirms.
  for (int n = 0; n <= 300; ++n) {
    int c = roundEven(g.next() * 19);
    int w = roundEven(g.next() * 12);
    for (int y = 16 * w; y < 16 * w + 16 && y < 200; ++y)
      for (int x = 16 * c; x < 16 * c + 16; ++x) expected[y * 320 + x] = 0;
  }
  runBattle();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m.screen()));
  EXPECT_EQ(state.randomSeed, g.seed);
  EXPECT_TRUE(paletteBlack());
  EXPECT_EQ(state.fadeInPending, 1);
  EXPECT_NE(state.frameBuffer, nullptr);
  EXPECT_EQ(state.playerX, 5);
}

TEST_F(LaunchTest, CurtainAndCircleBlackOut) {
  for (int k : {1, 2, 3}) {
    std::memset(m.screen(), 77, 64000);
    state.randomSeed = seedForTransition(k);
    Generator g{state.randomSeed};
    // These transitions draw nothing beyond the number that selects them, so one step of the
    // replay must reach the final seed.
    g.next();
    answer("fine\r\n");
    runBattle();
    EXPECT_EQ(state.randomSeed, g.seed) << "transition " << k;
    EXPECT_TRUE(paletteBlack()) << "transition " << k;
    EXPECT_EQ(m.screen()[100 * 320 + 152], 0) << "transition " << k;
    if (k == 1) {
      EXPECT_EQ(std::count(m.screen(), m.screen() + 64000, 0), 64000);
    }
    ASSERT_NE(state.frameBuffer, nullptr);
  }
}

struct AnswerCase {
  const char* text;
  bool quits;
};

TEST_F(LaunchTest, OnlyTheWholeItemQuitEndsTheMap) {
  // The answer counts up to the comma, without outer blanks or quotes, and its case matters.
  const AnswerCase cases[] = {{"Quit\r\n", true},    {"  Quit  ,more\r\n", true},
                              {"\"Quit\"\r\n", true}, {"quit\r\n", false},
                              {"Quits\r\n", false},   {"QUIT\r\n", false}};
  for (const auto& c : cases) {
    // A quitting case leaves the column at -1, so it is put back before the next one.
    state.playerX = 5;
    state.randomSeed = seedForTransition(1);
    std::memset(m.screen(), 77, 64000);
    answer(c.text);
    EXPECT_EQ(runBattle(), c.quits) << c.text;
    EXPECT_EQ(state.playerX, c.quits ? -1 : 5) << c.text;
    EXPECT_EQ(state.fadeInPending, c.quits ? 0 : 1) << c.text;
    EXPECT_NE(state.frameBuffer, nullptr);
    state.fadeInPending = 0;
  }
}

TEST_F(LaunchTest, MissingAnswerEndsTheProgram) {
  state.randomSeed = seedForTransition(1);
  // No answer() call came before and cell 32 launches nothing, so there is no temp.loc to read.
  EXPECT_THROW(runBattle(), ProgramExit);
}

TEST(BattleTerrainTest, CommandLinesByCellValue) {
  struct Case {
    // The cell above decides the outcome for cell 40: 53 there gives the cave, 52 the desert.
    int16_t t, above;
    const char* line;
  } cases[] = {
      {31, 0, "fight fight\\grass1"},   {34, 0, "fight fight\\desert2"}, {35, 0, "fight fight\\desert4"},
      {38, 0, "fight fight\\desert4"},  {44, 0, "fight fight\\desert4"}, {50, 0, "fight fight\\desert4"},
      {40, 53, "fight fight\\cave1"},   {40, 52, "fight fight\\desert1"}, {32, 0, ""},
      {33, 0, ""}, {39, 0, ""}, {41, 0, ""}, {43, 0, ""}, {30, 0, ""}, {-4, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(battleCommandLine(c.t, c.above), c.line) << c.t;
}

TEST_F(LaunchTest, CaveLooksAtTheRowAboveAcrossTheTop) {
  state.playerY = 0;
  state.tileMap[5] = 40;
  // From row 0 the row above wraps to row 63, so this 53 is what turns cell 40 into a cave battle.
  state.tileMap[64 * 63 + 5] = 53;
  state.randomSeed = seedForTransition(1);
  writeProgram(dir.path(), "fight", "printf '%s\\n' \"fight $1\" >> calls.log\nprintf 'x\\r\\n' > temp.loc");
  runBattle();
  EXPECT_EQ(readText(dir / "calls.log"), "fight fight\\cave1\n");
}

TEST_F(LaunchTest, NoRollWithoutAMoveOrAboveFifty) {
  uint32_t seed = state.randomSeed;
  answer("x\r\n");
  state.moveDirection = 0;
  rollEncounter();
  state.moveDirection = 1;
  state.tileMap[64 * 6 + 5] = 51;
  rollEncounter();
  // An unchanged seed proves that neither call drew a number, not merely that no battle came.
  EXPECT_EQ(state.randomSeed, seed);
  state.tileMap[64 * 6 + 5] = 50;
  Generator g{seed};
  // A rounded 5 would start a battle, so the starting seed must not give one here.
  ASSERT_NE(roundEven(g.next() * 10), 5);
  rollEncounter();  // one number, and it gives no battle
  EXPECT_EQ(state.randomSeed, g.seed);
  EXPECT_EQ(state.frameBuffer != nullptr, true);
}

TEST_F(LaunchTest, LinkRecordOfTheLastCellIsTheFileEnd) {
  // Positions count from 1: the last record starts at 7 + 12 * 4095 = 49147 bytes into the file,
  // hence position 49148.
  EXPECT_EQ(linkRecordPosition(63, 63) - 1, 49147);
  EXPECT_EQ(linkRecordPosition(0, 0), 8);
  // Coordinates wrap at 64, so column 67 is column 3 and row -1 is row 63.
  EXPECT_EQ(linkRecordPosition(64 + 3, -1), linkRecordPosition(3, 63));
  Bytes lnk(7 + 4096 * 12, ' ');
  const std::string rec = "abc    x0101";
  std::copy(rec.begin(), rec.end(), lnk.end() - 12);
  writeFile(dir.path(), "map/rpg.lnk", lnk);
  writeProgram(dir.path(), "villages",
               "printf '%s\\n' \"villages $1\" >> calls.log\nprintf '        0102\\r\\n' > temp.loc");
  state.playerX = 63;
  state.playerY = 63;
  followMapLinks();
  EXPECT_EQ(readText(dir / "calls.log"), "villages abc    x0101\n");
  // The answer's eight leading blanks name no further village, and its last four characters, 0102,
  // are column 1 and row 2.
  EXPECT_EQ(state.playerX, 1);
  EXPECT_EQ(state.playerY, 2);
  EXPECT_EQ(state.bufferReleased, 1);
  EXPECT_EQ(state.frameBuffer, nullptr);
  EXPECT_EQ(state.fadeInPending, 1);
  EXPECT_TRUE(paletteBlack());
}

TEST_F(LaunchTest, BlankOrZeroRecordsAndAMissingTableAreNoLinks) {
  state.playerX = 2;
  state.playerY = 3;
  std::filesystem::create_directories(dir / "map");
  followMapLinks();  // no table: created empty
  EXPECT_TRUE(fileExists(dir / "map/rpg.lnk"));
  Bytes lnk(7 + 4096 * 12, ' ');
  // A zero first byte means no link even though an x follows it; the record is still loaded into
  // linkRecord, as the last check shows.
  lnk[7 + 12 * (64 * 3 + 2)] = 0;
  lnk[7 + 12 * (64 * 3 + 2) + 1] = 'x';
  writeFile(dir.path(), "map/rpg.lnk", lnk);
  followMapLinks();
  EXPECT_EQ(state.bufferReleased, 0);
  EXPECT_NE(state.frameBuffer, nullptr);
  EXPECT_EQ(state.linkRecord, std::string(1, '\0') + "x" + std::string(10, ' '));
}

}  // namespace

namespace {

TEST_F(LaunchTest, VillageHandingBackColumnMinusOneEndsTheLoopWithTheBufferBack) {
  writeMinimalGame(dir.path(), 10, 10);
  Bytes lnk(7 + 4096 * 12, ' ');
  const std::string rec = "home";
  std::copy(rec.begin(), rec.end(), lnk.begin() + 7 + 12 * (64 * 10 + 10));
  writeFile(dir.path(), "map/rpg.lnk", lnk);
  writeProgram(dir.path(), "villages", "printf '        -1 5\\r\\n' > temp.loc");
  state.playerX = 10;
  state.playerY = 10;
  runMapLoop();
  EXPECT_EQ(state.playerX, -1);
  EXPECT_EQ(state.playerY, 5);
  // followMapLinks alone leaves the buffer released, so runMapLoop must have taken it back before
  // returning.
  EXPECT_EQ(state.bufferReleased, 0);
  EXPECT_NE(state.frameBuffer, nullptr);
}

}  // namespace

namespace {

// Only a battle's "Quit" ends the map step early: a step that begins at
// column -1 (a record that says so) still looks up its link.
TEST_F(LaunchTest, StepStartingAtColumnMinusOneStillFollowsItsLink) {
  Bytes lnk(7 + 4096 * 12, ' ');
  const std::string rec = "edge";
  // Column -1 wraps to column 63 of the same row, and SetUp put the player on row 6, so the record
  // belongs to cell 447.
  std::copy(rec.begin(), rec.end(), lnk.begin() + 7 + 12 * (64 * 6 + 63));
  writeFile(dir.path(), "map/rpg.lnk", lnk);
  writeProgram(dir.path(), "villages",
               "printf '%s\\n' \"villages $1\" >> calls.log\nprintf '        0708\\r\\n' > temp.loc");
  state.playerX = -1;
  // Without a move no encounter is rolled, so no battle can interfere with the link lookup.
  state.moveDirection = 0;
  mapStep();
  EXPECT_EQ(readText(dir / "calls.log"), "villages edge        \n");
  EXPECT_EQ(state.playerX, 7);
  EXPECT_EQ(state.playerY, 8);
}

}  // namespace
