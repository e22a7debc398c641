// A sibling program on the shared PC: the example program, started as the
// battle program of a small game, run headless with a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "tests/pc/pc_support.h"

namespace {

// The example in C, the same program of rpgpc 1.0 built against the 1.0
// header on today's library, and the Python example; each answering Esc and
// Enter.
TEST(SiblingBattle, ItsPictureFadeKeysAndAnswerAreTheGamesOwn) {
  enum class Kind { c11, c10, python };
  struct Program {
    const char* name;
    Kind kind;
  };
  struct Key {
    const char* key;
    const char* answer;
    bool mapEnds;
  };
  std::vector<Program> programs{{"C", Kind::c11}, {"C, 1.0", Kind::c10}};
  if (RPG_HAVE_PYTHON) programs.push_back({"Python", Kind::python});
  for (const Program& p : programs)
    for (const Key& c : {Key{"Esc", "Quit\r\n", true}, Key{"Enter", "Won\r\n", false}}) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.key);
      TempDir dir;
      writeBattleGame(dir.path(), p.kind == Kind::c11   ? examplePicture()
                                  : p.kind == Kind::c10 ? std::string(RPG_PC_PROGRAMS) + "/picture10"
                                                        : pythonPicture());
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
      ScreenDump d = readScreenDump(dir / "mid.screen");
      ScreenDump after = readScreenDump(dir / "after.screen");
      ASSERT_TRUE(d.ok && after.ok);
      const bool v10 = p.kind == Kind::c10;
      EXPECT_EQ(d.pixels, examplePixels(!v10));
      EXPECT_EQ(after.pixels, examplePixels(!v10));
      int step = static_cast<int>(mid - attach);
      if (v10) {
        // Step k of its fade is written after the k-th retrace wait and
        // applied at the next request, so the frame attach + k shows step
        // k - 1.
        EXPECT_EQ(d.dac, exampleColours(step - 1));
        EXPECT_EQ(after.dac, exampleColours(64));
      } else {
        // The game's fade: the first step comes with the first wait.
        EXPECT_EQ(d.dac, exampleGameFade(step));
        EXPECT_EQ(after.dac, exampleGameFade(64));
      }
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
