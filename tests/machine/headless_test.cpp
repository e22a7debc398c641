// The headless machine: script parsing, the steps at their events, the clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "hosts/headless/headless.h"
#include "tests/support/gamedir.h"
#include "tests/support/program_exit.h"

namespace {

// Runs short scripts on a headless machine and checks at which event each step takes effect and
// with what status the run ends. machineWith parses the text and hands the steps to the machine;
// the tests then cause the events themselves by polling keys, reading the keyboard port or waiting
// frames. A script that has run out ends the run at the next event, so many scripts close with a
// long frames step that keeps the run going while results are checked. The clock start is in
// hundredths of a second since midnight.
std::unique_ptr<HeadlessMachine> machineWith(const std::string& script,
                                             uint32_t clock = 4320000,
                                             uint64_t maxFrames = 1000000) {
  std::vector<ScriptStep> steps;
  std::string error;
  // ASSERT_TRUE needs a function returning void, so a parse error is only recorded here and the
  // machine is still built from whatever steps holds.
  EXPECT_TRUE(parseScript(script, steps, error)) << error;
  return std::make_unique<HeadlessMachine>(std::move(steps), clock, maxFrames);
}

TEST(Steps, TypeFillsTheBufferAtAnEmptyPoll) {
  auto m = machineWith("type a b\ntype c\nframes 100");
  EXPECT_EQ(m->pollKey(), "a");
  // The first step put both keys in the buffer, so this poll finds b waiting and moves no step on.
  EXPECT_EQ(m->pollKey(), "b");
  // One poll serves one type step: c waits for the next empty poll.
  EXPECT_TRUE(m->keyboardEmpty());
  EXPECT_EQ(m->pollKey(), "c");
}

TEST(Steps, TypeWaitsForAnEmptyBuffer) {
  auto m = machineWith("type a\ntype b\nframes 100");
  m->typeKey('z', 44);
  EXPECT_EQ(m->pollKey(), "z");  // not empty: no event
  EXPECT_EQ(m->pollKey(), "a");
  EXPECT_EQ(m->pollKey(), "b");
}

TEST(Steps, TheLastStepReturnsAndTheNextEventEndsTheRun) {
  auto m = machineWith("type Enter");
  EXPECT_EQ(m->pollKey(), "\r");
  EXPECT_EQ(exitStatusOf([&] { m->pollKey(); }), 0);
}

TEST(Steps, AnEmptyScriptEndsAtTheFirstEvent) {
  struct Case {
    const char* what;
    void (*event)(Machine&);
  } cases[] = {
      {"poll", [](Machine& m) { m.pollKey(); }},
      {"port", [](Machine& m) { m.readKeyboardPort(); }},
      {"frame", [](Machine& m) { m.waitRetraceStart(); }},
  };
  for (const auto& c : cases) {
    // A comment line yields no step. Each case needs its own machine because the event ends the
    // run.
    auto m = machineWith("# nothing\n");
    EXPECT_EQ(exitStatusOf([&] { c.event(*m); }), 0) << c.what;
  }
}

TEST(Steps, PollsCountEmptyPollsAfterTheOneTheStepBeganAt) {
  auto m = machineWith("type a\npolls 2\ntype x\nframes 100");
  EXPECT_EQ(m->pollKey(), "a");  // the polls step begins here
  m->waitRetraceStart();         // frames and port reads are not polls
  m->readKeyboardPort();
  EXPECT_EQ(m->pollKey(), "");   // 1
  EXPECT_EQ(m->pollKey(), "x");  // 2: done, and x is typed at the same poll
}

TEST(Steps, TheFirstStepBeginsWithTheRun) {
  auto m = machineWith("polls 1\ntype x\nframes 100");
  // The polls step began before any event, so the very first poll counts as 1 and x is typed at
  // it.
  EXPECT_EQ(m->pollKey(), "x");
  auto f = machineWith("frames 3\ntype y\nframes 100");
  f->waitFrames(3);
  EXPECT_EQ(f->pollKey(), "y");
}

// The port gives the scan code while a key is held and adds 128 once it is released, here 77 + 128
// = 205. The release waits for the read after the one that held Right, and the value then stays.
TEST(Steps, PassesThenHoldAndRelease) {
  auto m = machineWith("hold Up\npasses 2\nhold Right\nrelease\nframes 100");
  EXPECT_EQ(m->readKeyboardPort(), 72);  // the passes step begins here
  m->pollKey();
  EXPECT_EQ(m->readKeyboardPort(), 72);  // 1
  EXPECT_EQ(m->readKeyboardPort(), 77);  // 2, then held at the same read
  EXPECT_EQ(m->readKeyboardPort(), 77 + 128);
  EXPECT_EQ(m->readKeyboardPort(), 77 + 128);
}

TEST(Steps, FramesCountFramesStartedAfterTheStepBegan) {
  auto m = machineWith("frames 1\nframes 2\ntype z\nframes 100");
  // The second step begins at frame 1, so it counts frames 2 and 3 and is still open when this
  // wait returns at frame 2.
  m->waitFrames(2);             // frame 1 ends the first step and begins the second
  EXPECT_EQ(m->pollKey(), "");  // one of two frames so far
  m->waitFrames(1);
  EXPECT_EQ(m->pollKey(), "z");
  EXPECT_EQ(m->frame(), 3u);
}

TEST(Steps, EndStopsTheRunAtOnce) {
  auto m = machineWith("frames 2\nend\ntype a");
  m->waitFrames(1);
  // The wait would run to frame 6, but the end step acts as frame 2 starts and the other four
  // never do.
  EXPECT_EQ(exitStatusOf([&] { m->waitFrames(5); }), 0);
  EXPECT_EQ(m->frame(), 2u);
  EXPECT_TRUE(m->keyboardEmpty());
}

// The dump steps name relative paths, so the working directory must be the temporary one. TearDown
// runs before the members are destroyed, so the process has left the directory before dir_ goes.
class CwdInTempDir : public testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
  }
  void TearDown() override { std::filesystem::current_path(old_); }
  TempDir dir_;
  std::filesystem::path old_;
};

TEST_F(CwdInTempDir, DumpStepWritesBothFilesAtOnce) {
  auto m = machineWith("frames 1\ndump shot\nframes 100");
  m->setGraphicsMode();
  m->screen()[123] = 9;
  m->waitFrames(1);
  ScreenDump d = readScreenDump(dir_ / "shot.screen");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.pixels[123], 9);
  EXPECT_TRUE(fileExists(dir_ / "shot.png"));
}

TEST_F(CwdInTempDir, DumpThatCannotBeWrittenFailsTheRun) {
  auto m = machineWith("dump missing/shot\nframes 100");
  testing::internal::CaptureStderr();
  int status = exitStatusOf([&] { m->waitFrames(1); });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("line 1"), std::string::npos) << err;
}

TEST(Steps, MaxFramesEndsWithStatusThree) {
  // The limit of 5 is reached long before the script's 100 frames, and status 3 tells this apart
  // from a script that ended normally with 0.
  auto m = machineWith("frames 100", 0, 5);
  m->waitFrames(4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(exitStatusOf([&] { m->waitFrames(10); }), 3);
  EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
  EXPECT_EQ(m->frame(), 5u);
}

// Elapsed hundredths are frames * 100 / 70 rounded down: 69 frames give 98, 70 give 100. The sum
// wraps at 8640000, so 8639990 plus the 20 of 14 frames reads 10.
TEST(Clock, HundredthsFromFramesAtSeventyASecond) {
  struct Case {
    uint32_t start;
    uint64_t frames;
    uint32_t expected;
  } cases[] = {
      {4320000, 0, 4320000}, {4320000, 1, 4320001},  {4320000, 7, 4320010},
      {4320000, 69, 4320098}, {4320000, 70, 4320100}, {8639990, 14, 10},  // past midnight
      {8639999, 1, 0},
  };
  for (const auto& c : cases) {
    auto m = machineWith("frames 1000", c.start);
    m->waitFrames(static_cast<int>(c.frames));
    EXPECT_EQ(m->timeOfDay(), c.expected) << c.start << " + " << c.frames;
  }
}

TEST(Console, WritesGoToStandardOutput) {
  auto m = machineWith("");
  testing::internal::CaptureStdout();
  // Console output is not an event, so even an empty script lets this call return.
  m->consoleWrite("File not found\r\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found\r\n");
  EXPECT_TRUE(m->consoleRedirected());
}

TEST(ScriptReader, ABadLineIsFoundAtOpenInAFileAndWhenReachedInAStream) {
  const std::string text = "frames 1\njump\n";
  TempDir dir;
  writeFile(dir.path(), "s.script", text);
  std::string error;
  ScriptReader file;
  EXPECT_FALSE(file.open(dir / "s.script", error));
  EXPECT_NE(error.find(dir / "s.script"), std::string::npos) << error;
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // With the write end closed, the reader meets the end of the text instead of blocking for more.
  close(fds[1]);
  ScriptReader stream;
  // A pipe can be read only once, so open succeeds and the bad line shows up when next reaches it.
  ASSERT_TRUE(stream.open("/dev/fd/" + std::to_string(fds[0]), error)) << error;
  ScriptStep step;
  EXPECT_EQ(stream.next(step, error), ScriptReader::Next::step);
  EXPECT_EQ(stream.next(step, error), ScriptReader::Next::bad);
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  close(fds[0]);

  // Run on a machine, the bad line ends the run as a bad script.
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fds[1]);
  auto reader = std::make_unique<ScriptReader>();
  ASSERT_TRUE(reader->open("/dev/fd/" + std::to_string(fds[0]), error)) << error;
  HeadlessMachine m(std::move(reader));
  testing::internal::CaptureStderr();
  EXPECT_EQ(exitStatusOf([&] { m.waitFrames(5); }), 2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 2"), std::string::npos);
  // The frames step ended at frame 1 and the bad line was reached there, cutting the five-frame
  // wait short.
  EXPECT_EQ(m.frame(), 1u);
  close(fds[0]);
}

}  // namespace
