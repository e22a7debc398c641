// How long a started program lives, seen from outside the game: never
// longer than its turn, the run, or the game itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "pc/machine.h"
#include "tests/pc/pc_support.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A game whose battle program is misbehave in the given mode.
void writeGameWithBattle(const std::string& dir, const std::string& mode) {
  writeBattleGame(dir, misbehave);
  writeProgram(dir, "fight", "exec " + misbehave + " " + mode);
}

// Waits up to a minute for pid; its exit status, else -1 (and it is killed).
int exitStatus(pid_t pid) {
  int status = 0;
  for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// The pid in a file the program writes, once it is there (up to ten seconds).
int pidIn(const std::string& path) {
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    int pid = std::atoi(readText(path).c_str());
    if (pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

pid_t startBattleRun(const TempDir& dir, const std::string& script,
                     std::vector<std::string> extra = {}) {
  writeFile(dir.path(), "run.script", script);
  std::vector<std::string> args = {"--headless", "--game-dir", dir.path(), "--script",
                                   dir / "run.script", "--trace", dir / "trace"};
  args.insert(args.end(), extra.begin(), extra.end());
  return startProgram(RPG_BINARY, args, dir.path());
}

TEST(ProgramLifetime, ASilentProgramIsEndedByTheWallClocksLimit) {
  TempDir dir;
  writeGameWithBattle(dir.path(), "silent");
  pid_t rpg = startBattleRun(dir, std::string(toTheMap) + "hold Right\nframes 100000\nend\n",
                             {"--max-seconds", "1"});
  EXPECT_EQ(exitStatus(rpg), 3);
  EXPECT_NE(readText(dir / ".err").find("rpg: stopped after 1 seconds (--max-seconds)"),
            std::string::npos)
      << readText(dir / ".err");
  int program = pidIn(dir / "report.txt");
  ASSERT_GT(program, 0) << readText(dir / "trace");
  EXPECT_TRUE(processGone(program));
}

// The game killed while its program waits, or asked to stop: the program
// goes with it, whether or not it is asking.
TEST(ProgramLifetime, AProgramEndsWithTheGameKilledOrStoppedWhileItIsSilent) {
  for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    writeGameWithBattle(dir.path(), "silent");
    pid_t rpg = startBattleRun(dir, std::string(toTheMap) + "hold Right\nframes 100000\nend\n");
    int program = pidIn(dir / "report.txt");
    ASSERT_GT(program, 0);
    kill(rpg, signal);
    EXPECT_EQ(exitStatus(rpg), 128 + signal) << readText(dir / ".err");
    EXPECT_TRUE(processGone(program));
  }
}

TEST(ProgramLifetime, WhatLeftTheProgramsSessionEndsWithTheProgramNotTheGame) {
  // The game goes on after the battle; the two sleepers the program left
  // in sessions of their own, deaf to termination, do not.
  TempDir dir;
  writeGameWithBattle(dir.path(), "hider");
  // Frames run as fast as the machine goes: enough of them, and a limit
  // above them, that the game is still on the map however long the
  // sleepers take to be seen gone.
  pid_t rpg = startBattleRun(dir, std::string(toTheMap) + "hold Right\nframes 300\nrelease\nframes 1000000000\nend\n",
                             {"--max-frames", "2000000000"});
  EXPECT_NE(pidIn(dir / "report.txt"), 0) << readText(dir / ".err");
  int first = 0, second = 0;
  EXPECT_EQ(std::sscanf(readText(dir / "report.txt").c_str(), "%d %d", &first, &second), 2);
  for (int pid : {first, second}) {
    SCOPED_TRACE(pid);
    EXPECT_TRUE(pid > 0 && processGone(pid));
  }
  EXPECT_EQ(waitpid(rpg, nullptr, WNOHANG), 0) << "the game itself goes on";
  kill(rpg, SIGTERM);
  exitStatus(rpg);
}

TEST(ProgramLifetime, AfterTheBattleTheMapIsWhatTheGameDrew) {
  // The same battle, once ended cleanly and once leaving a writer of the
  // screen behind (in its group or out of it): the map's dump is the same.
  auto mapAfter = [](const std::string& mode) {
    TempDir dir;
    writeGameWithBattle(dir.path(), mode);
    pid_t rpg = startBattleRun(dir, std::string(toTheMap) +
                                        "hold Right\nframes 300\nrelease\nframes 60\ndump map\nend\n");
    EXPECT_EQ(exitStatus(rpg), 0) << readText(dir / ".err");
    // The writer is ended with the program, whether it left its group or not.
    int writer = std::atoi(readText(dir / "report.txt").c_str());
    if (mode != "ends") {
      EXPECT_TRUE(writer > 0 && processGone(writer)) << writer;
    }
    EXPECT_NE(eventFrame(readText(dir / "trace"), "detach"), noFrame);
    return readScreenDump(dir / "map.screen");
  };
  ScreenDump clean = mapAfter("ends");
  ASSERT_TRUE(clean.ok);
  for (const char* mode : {"leaver", "escaper"}) {
    SCOPED_TRACE(mode);
    ScreenDump left = mapAfter(mode);
    ASSERT_TRUE(left.ok);
    EXPECT_EQ(left.pixels, clean.pixels);
  }
}

}  // namespace
