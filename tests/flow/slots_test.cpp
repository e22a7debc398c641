/*
 * Plays the program from the title to the slot screen and checks what it shows and when. Most
 * tests run a headless script, compare the dumped pixels with a reference picture built from
 * hand-read slot texts, and count frames between events in the trace. One test runs on a machine
 * that hands out keys at chosen frames instead, and the last one breaks the slot files so that the
 * run ends early.
 */
#include <gtest/gtest.h>

#include "flow/program.h"
#include "os/files/gamefiles.h"
#include "tests/support/flow_support.h"

namespace {

// Ends on a wait, so that what a test appends acts on the slot screen and not on the title.
const std::string toSlotScreen = "polls 1\ntype Enter\npolls 1\n";

// A game with slots 1 and 3 filled. slots[i] is what the screen must show for file i + 1, and an
// entry left at its default stands for an empty slot, as slots[1] does here.
class SlotScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    writeMinimalGame(dir.path());
    writeFile(dir.path(), "saves/1.sav",
              crlfLines(playerRecord("Aldo", 7, 20, 35, 4, 12, 2, 1, 3, 1, 5, 6)));
    writeFile(dir.path(), "saves/3.sav",
              crlfLines(playerRecord("Bartholomew the Great", 12, 999, 1000, 100, 250, 8, 9, 0, 1,
                                     40, 41)));
    // What these records must show: hand-read from their columns.
    slots[0] = {false, 2, 1, 3, "Aldo", "Level: 7 ", "HP: 20  /35  ", "MP: 4  /12 "};
    // The long name is cut to ten letters; 999 is padded to four columns before the slash, while
    // 1000 fills them.
    slots[2] = {false, 8, 9, 0, "Bartholome", "Level: 12", "HP: 999 /1000", "MP: 100/250"};
  }
  ScreenDump dump(const std::string& name) { return readScreenDump(dir / (name + ".screen")); }
  TempDir dir;
  std::array<RefSlot, 3> slots{};
};

TEST_F(SlotScreenTest, CurtainUncoversTheSlotScreenWithNewGameSelected) {
  RunResult r = runHeadless(dir.path(), toSlotScreen + "dump s\n");
  ScreenDump d = dump("s");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refSlotScreen(slots, 0)), "");
  EXPECT_EQ(d.dac, paletteOf(dir.path()));
  auto enters = framesOf(r.trace, keyEvent("\r"));
  auto screens = framesOf(r.trace, "slot-screen");
  ASSERT_EQ(enters.size(), 1u) << r.trace;
  ASSERT_EQ(screens.size(), 1u) << r.trace;
  // The curtain takes 220 frames from the Enter to the finished screen.
  EXPECT_EQ(screens[0] - enters[0], 220u);
}

TEST_F(SlotScreenTest, ThreeEmptySlots) {
  for (int s = 1; s <= 3; ++s) writeFile(dir.path(), "saves/" + std::to_string(s) + ".sav", "Empty");
  runHeadless(dir.path(), toSlotScreen + "dump s\n");
  ScreenDump d = dump("s");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refSlotScreen({}, 0)), "");
}

// The box steps through four places, New Game at 0 and the slots at 1 to 3, and wraps both ways:
// four Downs end on 0, one Up on 3. Other keys neither move it nor start a game.
TEST_F(SlotScreenTest, UpAndDownMoveTheBoxAndWrap) {
  struct Case {
    const char* keys;
    int box;
  } cases[] = {
      {"Down", 1}, {"Down Down", 2}, {"Down Down Down", 3}, {"Down Down Down Down", 0},
      {"Up", 3},   {"Up Up", 2},     {"Up Down", 0},        {"x Space Left Right Tab", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys: ") + c.keys);
    RunResult r = runHeadless(dir.path(), toSlotScreen + "type " + c.keys + "\npolls 1\ndump s\n");
    ScreenDump d = dump("s");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(firstDifference(d.pixels, refSlotScreen(slots, c.box)), "");
    EXPECT_TRUE(framesOf(r.trace, "start").empty());
  }
}

TEST_F(SlotScreenTest, EscGoesBackToTheTitleAfterTwoFades) {
  RunResult r = runHeadless(dir.path(), toSlotScreen + "type Down Esc\npolls 1\ndump t\n");
  auto escs = framesOf(r.trace, keyEvent("\x1b"));
  auto titles = framesOf(r.trace, "title");
  ASSERT_EQ(escs.size(), 1u) << r.trace;
  ASSERT_EQ(titles.size(), 2u) << r.trace;
  // Two fades of 101 frames and 64 more put the second title 266 frames after the Esc.
  EXPECT_EQ(titles[1] - escs[0], 101u + 101u + 64u);
  EXPECT_TRUE(framesOf(r.trace, "start").empty());
  ScreenDump d = dump("t");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refTitle(pictureOf(dir.path(), "graphics/kv.pic"), true, false)),
            "");
}

// The first visit leaves the box on slot 2; the second must show it on New Game again.
TEST_F(SlotScreenTest, EveryEntryStartsOnNewGame) {
  RunResult r = runHeadless(dir.path(), toSlotScreen + "type Down Down Esc\npolls 1\ntype Enter\npolls 1\ndump s\n");
  EXPECT_EQ(framesOf(r.trace, "slot-screen").size(), 2u) << r.trace;
  ScreenDump d = dump("s");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, refSlotScreen(slots, 0)), "");
}

// An Enter typed while the curtain rolls up is dropped: the selection waits
// on New Game for a key of its own (its first poll comes right after the
// 220 curtain frames), instead of starting a game after a fade.
TEST_F(SlotScreenTest, KeysTypedDuringTheCurtainAreDropped) {
  KeyTimingMachine km;
  // Frame 100 falls inside the curtain, which runs from 64 to 284.
  km.atFrame[100] = {13, 0x1C};
  km.atEmptyPoll = {{13, 0x1C}};
  setGameDirectory(dir.path());
  EXPECT_EQ(runProgramOn(km), 42);
  // The second empty poll, at 284, is the proof: had the Enter from frame 100 been kept, that poll
  // would have found a key.
  EXPECT_EQ(km.emptyPollFrames, (std::vector<uint64_t>{64, 64 + 220}));
  // km ends with this test, so the machine in use must not go on pointing at it.
  setMachine(nullptr);
}

// Anything but the exact word Empty is read as a record, so "Empty " with its blank runs out of
// lines, as does a record of sixteen lines. The run ends before any title, though the slot screen
// comes later.
TEST_F(SlotScreenTest, BadSlotFilesEndTheProgram) {
  struct Case {
    const char* slot;
    std::string contents;  // "" = missing
    const char* message;
  } cases[] = {
      {"saves/2.sav", "", "File not found"},
      {"saves/2.sav", "Empty \r\n", "Input past end of file"},
      {"saves/1.sav", "empty\r\n", "Input past end of file"},
      {"saves/3.sav", crlfLines({"nam A", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11",
                                 "12", "13", "14", "15"}),
       "Input past end of file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.slot) + " " + c.contents);
    // A folder for each case, so that one case's broken file cannot end the next one's run.
    TempDir game;
    writeMinimalGame(game.path());
    if (c.contents.empty())
      std::remove((game / c.slot).c_str());
    else
      writeFile(game.path(), c.slot, c.contents);
    RunResult r = runHeadless(game.path(), "polls 1\ntype Enter\n");
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_TRUE(framesOf(r.trace, "title").empty());
  }
}

}  // namespace
