// A sibling program on the shared PC: the example program, started as the
// battle program of a small game, run headless with a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/pc/pc_support.h"

namespace {

TEST(SiblingBattle, ItsPictureFadeKeysAndAnswerAreTheGamesOwn) {
  struct Case {
    const char* name;
    const char* key;
    const char* answer;
    bool mapEnds;
  };
  for (const Case& c : {Case{"Esc", "Esc", "Quit\r\n", true}, Case{"Enter", "Enter", "Won\r\n", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeBattleGame(dir.path(), examplePicture());
    // Into the game, walk right into the battle; one dump in the middle of
    // the fade, one after it, then the key.
    RunResult r = runHeadless(dir.path(), std::string(toTheMap) + "hold Right\nframes 330\ndump mid\n" +
                                              "frames 60\ndump after\ntype " + c.key + "\nframes 200\nend\n");
    EXPECT_EQ(r.status, 0);
    uint64_t attach = eventFrame(r.trace, "attach \"fight\"");
    uint64_t mid = eventFrame(r.trace, "dump \"mid\"");
    uint64_t detach = eventFrame(r.trace, "detach");
    ASSERT_NE(attach, noFrame) << r.trace;
    ASSERT_NE(detach, noFrame) << r.trace;
    ASSERT_GT(mid, attach);
    ASSERT_LT(mid, attach + 64);
    // Step k of the fade is written after the k-th retrace wait and applied
    // at the next request, so the frame attach + k shows step k - 1.
    ScreenDump d = readScreenDump(dir / "mid.screen");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, examplePixels());
    EXPECT_EQ(d.dac, exampleColours(static_cast<int>(mid - attach - 1)));
    ScreenDump after = readScreenDump(dir / "after.screen");
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.pixels, examplePixels());
    EXPECT_EQ(after.dac, exampleColours(64));
    // The key reached it, between its attach and its detach.
    std::string keyLine = std::string("key \"") + (c.key[0] == 'E' && c.key[1] == 's' ? "\\x1B" : "\\x0D") + "\"";
    uint64_t key = eventFrame(r.trace, keyLine, attach);
    EXPECT_NE(key, noFrame) << r.trace;
    EXPECT_EQ(key, detach);
    EXPECT_EQ(readText(dir / "temp.loc"), c.answer);
    // Quit ends the map: the title again; otherwise the walk goes on.
    EXPECT_EQ(countEvents(r.trace, "title"), c.mapEnds ? 2 : 1) << r.trace;
    EXPECT_EQ(eventFrame(r.trace, "view", detach) != noFrame, !c.mapEnds);
  }
}

}  // namespace

namespace {

// The same with a sibling written on the game's own operations.
TEST(SiblingBattle, ACxxSiblingDrawsAndFadesWithTheGamesOperations) {
  TempDir dir;
  writeBattleGame(dir.path(), std::string(RPG_PC_PROGRAMS) + "/cxx_sibling");
  RunResult r = runHeadless(dir.path(), std::string("polls 1\ndump title\n") + toTheMap +
                                            "hold Right\nframes 400\ndump after\ntype Esc\nframes 250\nend\n");
  EXPECT_EQ(r.status, 0);
  uint64_t attach = eventFrame(r.trace, "attach \"fight\"");
  uint64_t after = eventFrame(r.trace, "dump \"after\"");
  uint64_t detach = eventFrame(r.trace, "detach");
  ASSERT_NE(detach, noFrame) << r.trace;
  // Its fade-in took the game's 64 frames before its first key poll.
  ASSERT_GE(after, attach + 64);
  ScreenDump title = readScreenDump(dir / "title.screen");
  ScreenDump d = readScreenDump(dir / "after.screen");
  ASSERT_TRUE(title.ok && d.ok);
  EXPECT_EQ(d.dac, title.dac);
  Bytes box(64000, 0);
  for (int y = 20; y <= 69; ++y)
    for (int x = 10; x <= 109; ++x) box[y * 320 + x] = 7;
  EXPECT_EQ(d.pixels, box);
  // Its clock is the game's: noon plus the frames at 70 a second.
  EXPECT_EQ(readText(dir / "temp.loc"),
            "Quit\r\n" + std::to_string(4320000 + detach * 100 / 70) + "\r\n");
  EXPECT_EQ(countEvents(r.trace, "title"), 2);
}

}  // namespace
