/*
 * Runs the program from start to finish against a small game folder and judges it by what it
 * leaves behind. The title tests feed a key script to a headless run, then compare the dumped
 * screen with a reference page, or subtract frame numbers found in the trace to measure fades. The
 * start tests run the program on a machine object of their own, to time keys to the frame or to
 * make a machine call throw.
 */
#include <new>

#include <gtest/gtest.h>

#include "flow/program.h"
#include "os/files/gamefiles.h"
#include "tests/support/flow_support.h"

namespace {

class TitleTest : public testing::Test {
 protected:
  void SetUp() override { writeMinimalGame(dir.path()); }
  ScreenDump dump(const std::string& name) { return readScreenDump(dir / (name + ".screen")); }
  RefPage title(bool begin, bool quit) {
    return refTitle(pictureOf(dir.path(), "graphics/kv.pic"), begin, quit);
  }
  TempDir dir;
};

TEST_F(TitleTest, HighlightFollowsTheKeys) {
  struct Case {
    const char* keys;  // "" = the title as it first shows
    bool begin, quit;
  } cases[] = {
      {"", true, false},          {"Down", false, true},      {"Up", false, true},
      {"Down Up", true, false},   {"Esc", false, false},      {"Esc Up", false, true},
      {"Esc Down", false, true},  {"Down Esc", false, false}, {"x Space Left", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("keys: ") + c.keys);
    std::string script = "polls 1\n";
    // The first case types nothing, so the extra lines are left out and the dump shows the
    // untouched title.
    if (*c.keys) script += std::string("type ") + c.keys + "\npolls 1\n";
    script += "dump t\n";
    RunResult r = runHeadless(dir.path(), script);
    EXPECT_EQ(r.status, 0);
    ScreenDump d = dump("t");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(firstDifference(d.pixels, title(c.begin, c.quit)), "");
    EXPECT_EQ(d.dac, paletteOf(dir.path()));
  }
}

// Esc clears the highlight, so Enter then chooses neither entry and the title comes back with
// Begin lit. With Enter at frame F the second title is traced at F + 165.
TEST_F(TitleTest, EnterAfterEscShowsTheTitleAgainWithBegin) {
  RunResult r = runHeadless(dir.path(), "polls 1\ntype Esc Down Esc Enter\npolls 1\ndump t\n");
  auto titles = framesOf(r.trace, "title");
  auto enters = framesOf(r.trace, keyEvent("\r"));
  ASSERT_EQ(titles.size(), 2u) << r.trace;
  ASSERT_EQ(enters.size(), 1u);
  // Fade to black, then the fade-in of the new title.
  EXPECT_EQ(titles[1] - enters[0], 101u + 64u);
  EXPECT_TRUE(framesOf(r.trace, "start").empty());
  ScreenDump d = dump("t");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(firstDifference(d.pixels, title(true, false)), "");
}

TEST_F(TitleTest, QuitFadesOutAndEnds) {
  RunResult r = runHeadless(dir.path(), "polls 1\ntype Up Enter\nframes 1000\n");
  EXPECT_EQ(r.status, 0);
  auto enters = framesOf(r.trace, keyEvent("\r"));
  auto exits = framesOf(r.trace, "exit 0");
  ASSERT_EQ(enters.size(), 1u) << r.trace;
  ASSERT_EQ(exits.size(), 1u) << r.trace;
  // The fade to black takes 101 frames and the exit adds none.
  EXPECT_EQ(exits[0] - enters[0], 101u);
  EXPECT_EQ(r.output, "");
}

TEST_F(TitleTest, MissingTitlePictureEndsTheProgram) {
  std::remove((dir / "graphics/kv.pic").c_str());
  RunResult r = runHeadless(dir.path(), "polls 1\ntype Enter\n");
  EXPECT_NE(r.output.find("File not found"), std::string::npos) << r.output;
  EXPECT_TRUE(framesOf(r.trace, "title").empty());
}

// The title does not flush: a key typed while it fades in is the menu's
// first key. Down, then Enter: Quit.
TEST(ProgramStart, KeysTypedWhileTheTitleFadesInAreRead) {
  KeyTimingMachine m;
  // Code 0 with scan code 80 is the Down key, put in at frame 10, well inside the 64-frame
  // fade-in.
  m.atFrame[10] = {0, 80};
  m.atEmptyPoll = {{13, 0x1C}};
  TempDir dir;
  writeMinimalGame(dir.path());
  setGameDirectory(dir.path());
  EXPECT_EQ(runProgramOn(m), 0);
  // The one poll that finds no key comes at frame 64, after Down was read, and brings the Enter.
  EXPECT_EQ(m.emptyPollFrames, std::vector<uint64_t>{64});
  EXPECT_EQ(m.frame(), 64u + 101u);
  // The machine is a local of this test, so the global pointer to it is cleared before it goes.
  setMachine(nullptr);
}

// Memory that cannot be had (here at the first thing the start asks of the
// machine) is the run-time error, not an abort.
TEST(ProgramStart, FailedAllocationIsOutOfMemory) {
  struct NoMemoryMachine : BareMachine {
    uint32_t timeOfDay() override { throw std::bad_alloc(); }
  } m;
  TempDir dir;
  writeMinimalGame(dir.path());
  setGameDirectory(dir.path());
  EXPECT_EQ(runProgramOn(m), 1);
  EXPECT_NE(m.console.find("Out of memory"), std::string::npos) << m.console;
  EXPECT_FALSE(m.inGraphicsMode());
  setMachine(nullptr);
}

}  // namespace
