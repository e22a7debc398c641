// Programs that break the rules of the wire leave the game running and its
// state as the rules allow; programs that ignore it run as before.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "hosts/bare_machine.h"
#include "os/block.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "os/files/gamefiles.h"
#include "tests/pc/pc_support.h"
#include "tests/support/process.h"

namespace {

// A host whose run ends (as a closed window or the script's end does) at
// the given empty key poll, or at the given idle hook while a program asks
// nothing.
class EndingMachine : public BareMachine {
 public:
  int endAtPoll = 0, endAtIdle = 0;
  int polls = 0, idles = 0;

 protected:
  void onEmptyKeyPoll() override {
    if (++polls == endAtPoll) exitProcess(0);
  }
  void onChildIdle() override {
    if (++idles == endAtIdle) exitProcess(0);
  }
};

struct HostRun {
  TempDir dir;
  EndingMachine m;
  HostRun() { m.openTrace(dir / "trace"); }
  bool run(const std::string& mode, const std::string& arg = "") {
    ProgramCall call{.file = misbehave, .name = "fight", .arguments = {mode}, .directory = dir.path()};
    if (!arg.empty()) call.arguments.push_back(arg);
    return m.runProgram(call);
  }
  std::string report() { return readText(dir / "report.txt"); }
  // Runs a program that only the end of the run ends: the run's status.
  int runToTheRunsEnd(const std::string& mode) {
    try {
      run(mode);
    } catch (const ProgramExit& e) {
      return e.status;
    }
    return -1;
  }
  // The program that wrote its pid into the report is reaped: no such process.
  void expectReportedProgramReaped() {
    int pid = std::atoi(report().c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
  std::string trace() {
    m.flushTrace();
    return readText(dir / "trace");
  }
  std::array<uint8_t, 3> colour(int i) {
    const auto& d = m.dacRegisters();
    return {d[i * 3], d[i * 3 + 1], d[i * 3 + 2]};
  }
};

TEST(SiblingFaults, GarbageIsRefusedAndChangesNothing) {
  HostRun h;
  h.m.setGraphicsMode();
  auto before = h.m.dacRegisters();
  ASSERT_TRUE(h.run("garbage"));
  // The file cannot be shrunk; then one letter a message: refused before
  // attach, the attach, nine pieces of garbage, a second attach, a log with
  // a bad entry, the good log, the detach, and one after it.
  EXPECT_EQ(h.report(), "tRK" + std::string(11, 'R') + "KKR");
  auto after = before;
  after[15] = 1;
  after[16] = 2;
  after[17] = 3;
  EXPECT_EQ(h.m.dacRegisters(), after);
  EXPECT_EQ(h.m.frame(), 0u);
  EXPECT_EQ(h.trace(), "0 attach \"fight\"\n0 detach status 0\n");
  // The screen is still ours to write, all of it.
  h.m.screen()[pageBytes - 1] = 1;
  EXPECT_EQ(h.m.screen()[pageBytes - 1], 1);
}

TEST(SiblingFaults, RpgpcAsksInTheSlotOnceTheAttachIsDone) {
  HostRun h;
  ASSERT_TRUE(h.run("ends"));
  // The detach was the slot's one request: turn 1, answered with 2.
  EXPECT_EQ(h.m.siblingBlock()->block().slot.turn, 2u);
  EXPECT_EQ(h.trace(), "0 attach \"fight\"\n0 detach status 0\n");
}

TEST(SiblingFaults, GarbageInTheSlotIsRefusedAndATurnOutOfOrderHangsUp) {
  // The turn set back to the start, or ahead past the next request.
  for (const char* broken : {"0", "99"}) {
    SCOPED_TRACE(broken);
    HostRun h;
    h.m.setGraphicsMode();
    auto before = h.m.dacRegisters();
    ASSERT_TRUE(h.run("slot", broken));
    // The attach, the grant, a second grant refused; in the slot seven
    // pieces of garbage, a log with a bad entry, the good log; the hang-up.
    EXPECT_EQ(h.report(), "KKR" + std::string(8, 'R') + "KH");
    auto after = before;
    after[15] = 1;
    after[16] = 2;
    after[17] = 3;
    EXPECT_EQ(h.m.dacRegisters(), after);
    EXPECT_EQ(h.m.frame(), 0u);
    EXPECT_EQ(h.trace(), "0 attach \"fight\"\n0 detach status 0\n");
  }
}

TEST(SiblingFaults, AProgramSilentInTheSlotLeavesTheHostResponsiveAndEndsWithTheRun) {
  HostRun h;
  h.m.endAtIdle = 3;
  EXPECT_EQ(h.runToTheRunsEnd("slotsilent"), 0);
  EXPECT_EQ(h.m.idles, 3);
  EXPECT_EQ(h.m.frame(), 1u);  // its one request
  h.expectReportedProgramReaped();
}

TEST(SiblingFaults, AProgramThatDiesOrHangsUpInARequestIsServedToItsEnd) {
  for (auto [mode, end] :
       {std::pair{"crash", "signal 9"}, {"closes", "status 0"}, {"slotcrash", "signal 9"}}) {
    SCOPED_TRACE(mode);
    HostRun h;
    ASSERT_TRUE(h.run(mode));
    // The request it sent is served, what it logged before applied.
    EXPECT_EQ(h.m.frame(), 1u);
    if (std::string(mode) != "closes") {
      EXPECT_EQ(h.colour(7), (std::array<uint8_t, 3>{10, 20, 30}));
    }
    EXPECT_EQ(h.trace(), std::string("0 attach \"fight\"\n1 detach ") + end + "\n");
  }
}

TEST(SiblingFaults, TheEndOfTheRunEndsAProgramThatIgnoresTermination) {
  HostRun h;
  h.m.endAtPoll = 5;
  EXPECT_EQ(h.runToTheRunsEnd("stubborn"), 0);
  h.expectReportedProgramReaped();
}

TEST(SiblingFaults, WhatAProgramLeavesRunningNeverWritesTheScreenAgain) {
  // The writer in the program's group is ended with it; one that left the
  // group is ended too, and before that wrote into a copy that is no
  // longer the screen.
  for (const char* mode : {"leaver", "escaper"}) {
    SCOPED_TRACE(mode);
    HostRun h;
    ASSERT_TRUE(h.run(mode));
    int writer = std::atoi(h.report().c_str());
    ASSERT_GT(writer, 0);
    std::fill(h.m.screen(), h.m.screen() + pageBytes, 0x11);
    usleep(30000);  // dozens of its writes, were it still writing here
    EXPECT_EQ(std::count(h.m.screen(), h.m.screen() + pageBytes, 0x11), pageBytes);
    EXPECT_TRUE(processGone(writer));
  }
}

TEST(SiblingFaults, DescendantsThatLeftTheProgramsSessionEndWithIt) {
  // Deaf to termination, the second handed to the game only once the
  // first is killed: both are gone and reaped (no zombie of ours) by the
  // time the run of the program returns.
  HostRun h;
  ASSERT_TRUE(h.run("hider"));
  int first = 0, second = 0;
  ASSERT_EQ(std::sscanf(h.report().c_str(), "%d %d", &first, &second), 2) << h.report();
  for (int pid : {first, second}) {
    SCOPED_TRACE(pid);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST(SiblingFaults, ProgramsOfAProgramGetNoConnection) {
  HostRun h;
  ASSERT_TRUE(h.run("parent"));
  EXPECT_EQ(readText(h.dir / "child.txt"), "none");
}

TEST(SiblingFaults, RunAloneEveryFunctionIsAHarmlessStandIn) {
  HostRun h;
  ASSERT_TRUE(h.run("alone"));
  EXPECT_EQ(h.report(), "adkptx");
  EXPECT_EQ(h.trace(), "");
}

// Through the launcher: a program that does not attach runs as before; one
// started by the interpreter that COMSPEC names attaches under the name the
// command line gave it.
class LaunchedSibling : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("COMSPEC")) saved = v;
    unsetenv("COMSPEC");
    setMachine(&m);
    resetProgramState();
    setGameDirectory(dir.path());
    m.openTrace(dir / "trace");
  }
  void TearDown() override {
    if (saved) setenv("COMSPEC", saved->c_str(), 1);
    else unsetenv("COMSPEC");
    setMachine(nullptr);
  }
  TempDir dir;
  BareMachine m;
  std::optional<std::string> saved;
};

TEST_F(LaunchedSibling, AProgramThatDoesNotAttachRunsAsBefore) {
  writeProgram(dir.path(), "fight", "printf '%s' \"$1\" > arg.txt");
  runCommand("fight fight\\grass1");
  EXPECT_EQ(readText(dir / "arg.txt"), "fight\\grass1");
  EXPECT_EQ(readText(dir / "trace"),
            "0 exec \"fight fight\\\\grass1\"\n0 program \"fight\" game\n");
}

TEST_F(LaunchedSibling, TheInterpretersProgramAttachesUnderTheNameOfTheLine) {
  writeBattleGame(dir.path(), misbehave);
  writeProgram(dir.path(), "shell", "[ \"$1\" = /C ] && exec ./fight garbage");
  setenv("COMSPEC", (dir / "shell").c_str(), 1);
  runCommand("fight fight\\grass1");
  ASSERT_TRUE(m.flushTrace());
  EXPECT_EQ(readText(dir / "trace"),
            "0 exec \"fight fight\\\\grass1\"\n0 attach \"fight\"\n0 detach status 0\n");
}

}  // namespace

namespace {

// A window's view of a program that computes without asking: the idle hook
// runs, virtual time stands, and a close in the hook ends the program.
class IdleMachine : public BareMachine {
 public:
  int idles = 0;
  std::string closeOnceExists;  // a file the program writes when it runs

 protected:
  void onChildIdle() override {
    ++idles;
    if (!closeOnceExists.empty() && fileExists(closeOnceExists)) exitProcess(0);
  }
};

TEST(ProgramWait, AProgramThatAsksNothingLeavesTheHostResponsiveAndTimeStill) {
  TempDir dir;
  writeProgram(dir.path(), "think", "sleep 0.2");
  IdleMachine m;
  ASSERT_TRUE(m.runProgram({.file = dir / "think", .directory = dir.path()}));
  EXPECT_GE(m.idles, 1);
  EXPECT_EQ(m.frame(), 0u);
}

TEST(ProgramWait, ClosingWhileAProgramComputesEndsIt) {
  TempDir dir;
  writeProgram(dir.path(), "think", "echo $$ > pid.tmp\nmv pid.tmp pid.txt\nexec sleep 30");
  IdleMachine m;
  m.closeOnceExists = dir / "pid.txt";
  int status = -1;
  try {
    m.runProgram({.file = dir / "think", .directory = dir.path()});
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  int pid = std::atoi(readText(dir / "pid.txt").c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(kill(pid, 0), -1);
}

}  // namespace
