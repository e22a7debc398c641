#include <gtest/gtest.h>

#include "tests/support/flow_support.h"

namespace {

// Title -> Begin -> New Game (or the slot the keys pick) -> first poll after.
const std::string toNewGame = "polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\n";

// What the log must hold after a full intro: one line for each scene, in order from 1 to 7.
std::string cinemaCalls() {
  std::string calls;
  for (int i = 1; i <= 7; ++i) calls += "cinema " + std::to_string(i) + "\n";
  return calls;
}

class GameStartTest : public testing::Test {
 protected:
  // The position must agree with the one in startRecord(), because whole record files are compared
  // with it.
  void SetUp() override { writeMinimalGame(dir.path(), 12, 34); }
  std::vector<std::string> startRecord() {
    return playerRecord("Hero", 1, 20, 20, 5, 5, 0, 0, 0, 0, 12, 34);
  }
  TempDir dir;
};

TEST_F(GameStartTest, NewGameOffersTheIntroAndAnswersPickTheScenes) {
  // Either letter case counts as an answer, and the other keys tried are passed over while the
  // question stays.
  struct Case {
    const char* keys;
    bool scenes;
  } cases[] = {
      {"y", true}, {"Y", true}, {"n", false}, {"N", false},
      {"Enter Esc x Space 1 y", true}, {"Up Tab n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys: ") + c.keys);
    // Each case has a game of its own, so that scenes logged by one cannot show up in the log of
    // the next.
    TempDir game;
    writeMinimalGame(game.path(), 12, 34);
    // The dump is taken before the answer is typed, so it shows the question itself.
    RunResult r = runHeadless(game.path(), toNewGame + "dump p\ntype " + c.keys + "\npasses 1\n");
    EXPECT_EQ(r.status, 0);
    ScreenDump d = readScreenDump(game / "p.screen");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(firstDifference(d.pixels, refIntroPrompt()), "");
    EXPECT_EQ(d.dac, paletteOf(game.path()));
    EXPECT_EQ(readText(game / "calls.log"), c.scenes ? cinemaCalls() : "");
    // The trace quotes its arguments and doubles their backslashes, and the C++ literal doubles
    // them again: four here stand for one in the command.
    std::vector<std::string> commands = {"\"copy saves\\\\start.nfo saves\\\\p1.nfo\""};
    for (int i = 1; c.scenes && i <= 7; ++i) commands.push_back("\"cinema " + std::to_string(i) + "\"");
    EXPECT_EQ(argsOf(r.trace, "exec"), commands);
    auto marked = startRecord();
    marked[17] = "  gamedist = 1";
    EXPECT_EQ(readText(game / "saves/p1.nfo"), crlfLines(marked));
    // The new-game record itself keeps its line 18.
    EXPECT_EQ(readText(game / "saves/start.nfo"), crlfLines(startRecord()));
    // The map loop starts at the record's position.
    EXPECT_FALSE(framesOf(r.trace, "view 12 34 ").empty()) << r.trace;
  }
}

TEST_F(GameStartTest, SlotSelectionFadesThenStartsTheChosenRecord) {
  writeFile(dir.path(), "saves/2.sav",
            crlfLines(playerRecord("Mira", 4, 9, 30, 2, 8, 1, 2, 3, 0, 40, 2)));
  const std::string copyNew = "\"copy saves\\\\start.nfo saves\\\\p1.nfo\"";
  struct Case {
    const char* keys;
    const char* record;
    std::string copy;
  } cases[] = {
      {"Enter", "\"NEW\"", copyNew},
      {"Down Enter", "\"NEW\"", copyNew},  // an empty slot starts a new game
      {"Down Down Enter", "\"saves\\\\2.sav\"", "\"copy saves\\\\2.sav saves\\\\p1.nfo\""},
      {"Up Enter", "\"NEW\"", copyNew},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys: ") + c.keys);
    RunResult r = runHeadless(dir.path(), std::string("polls 1\ntype Enter\npolls 1\ntype ") +
                                              c.keys + "\npolls 1\n");
    EXPECT_EQ(r.status, 0);  // ended at the intro prompt
    // The copy is the only command: the script ends while the question still waits, so no scene
    // has run.
    EXPECT_EQ(argsOf(r.trace, "exec"), std::vector<std::string>{c.copy});
    auto enters = framesOf(r.trace, keyEvent("\r"));
    auto starts = framesOf(r.trace, std::string("start ") + c.record);
    ASSERT_EQ(enters.size(), 2u) << r.trace;
    ASSERT_EQ(starts.size(), 1u) << r.trace;
    // The first Enter left the title and the second chose the slot. The fade lies between that
    // second one and the start: an Enter at frame 200 would mean a start at 301.
    EXPECT_EQ(starts[0] - enters[1], 101u);
  }
}

TEST_F(GameStartTest, SeenIntroSkipsThePromptAndLeavesTheRecordAsCopied) {
  std::string slot = crlfLines(playerRecord("Mira", 4, 9, 30, 2, 8, 1, 2, 3, 7, 40, 2));
  writeFile(dir.path(), "saves/2.sav", slot);
  // Four keys are typed in all, Enter, Down, Down and Enter, which is the number of key events
  // expected below.
  RunResult r = runHeadless(dir.path(), "polls 1\ntype Enter\npolls 1\ntype Down Down Enter\npasses 1\n");
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), slot);
  EXPECT_EQ(readText(dir / "calls.log"), "");
  EXPECT_FALSE(framesOf(r.trace, "view 40 2 ").empty()) << r.trace;
  // No prompt: the selection's Enter is the last key poll that found a key.
  EXPECT_EQ(framesOf(r.trace, "key").size(), 4u) << r.trace;
}

TEST_F(GameStartTest, ShortCurrentRecordEndsTheProgram) {
  auto lines = startRecord();
  // The line taken away is the map row, so the record has 19 lines and reading it runs past the
  // end before the map is ever shown.
  lines.pop_back();
  writeFile(dir.path(), "saves/start.nfo", crlfLines(lines));
  RunResult r = runHeadless(dir.path(), toNewGame + "type n\npasses 1\n");
  EXPECT_NE(r.output.find("Input past end of file"), std::string::npos) << r.output;
  EXPECT_TRUE(framesOf(r.trace, "view").empty());
}

TEST_F(GameStartTest, LeavingTheGameRebuildsTheSlotScreenFromTheFilesAsTheyStand) {
  // The status program ends the game and, like a save, fills slot 1.
  auto saved = playerRecord("Zed", 3, 15, 40, 6, 9, 5, 2, 1, 1, 30, 31);
  writeFile(dir.path(), "fixture/zed.sav", crlfLines(saved));
  // A small shell script takes the part of the status program: it logs its call, copies the
  // prepared record over slot 1 and answers quit.
  writeProgram(dir.path(), "stats",
               "echo stats >> calls.log; cp fixture/zed.sav saves/1.sav; printf 'quit\\r\\n' > temp.loc");
  // Holding Esc on the map calls the status program, whose answer leads back to the title. Enter
  // opens the slots again, the dump catches them with the first choice highlighted, and Down Enter
  // then starts slot 1.
  RunResult r = runHeadless(dir.path(), toNewGame +
                                            "type n\npasses 1\nhold Esc\n"
                                            "polls 1\ntype Enter\npolls 1\ndump s\n"
                                            "type Down Enter\nrelease\n");
  EXPECT_EQ(readText(dir / "calls.log"), "stats\n");
  EXPECT_EQ(framesOf(r.trace, "title").size(), 2u) << r.trace;
  std::array<RefSlot, 3> slots{};
  // These are the values of the saved record: colours 5, 2 and 1, level 3, HP 15 of 40 and MP 6 of
  // 9. A slot screen kept from the first visit would still show the slot as empty.
  slots[0] = {false, 5, 2, 1, "Zed", "Level: 3 ", "HP: 15  /40  ", "MP: 6  /9  "};
  ScreenDump d = readScreenDump(dir / "s.screen");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refSlotScreen(slots, 0)), "");
  EXPECT_EQ(framesOf(r.trace, "start \"saves\\\\1.sav\"").size(), 1u) << r.trace;
  EXPECT_EQ(readText(dir / "saves/p1.nfo"), crlfLines(saved));
}

}  // namespace
