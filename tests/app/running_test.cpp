// The rpg program while it runs: stop signals, scripts read as streams, and
// what it says.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/gamedir.h"
#include "tests/support/kills.h"
#include "tests/support/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The built program started in cwd, its output in cwd/.out and cwd/.err.
// scriptPipe, when given, becomes the write end of a pipe that the program
// reads as "--script /dev/stdin".
struct Running {
  pid_t pid = -1;
  std::string cwd;
};

Running startRpg(const std::vector<std::string>& args, const std::string& cwd,
                 int* scriptPipe = nullptr) {
  int fds[2] = {-1, -1};
  if (scriptPipe && pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  Running r{startProgram(RPG_BINARY, args, cwd, fds[0]), cwd};
  if (scriptPipe) {
    close(fds[0]);
    *scriptPipe = fds[1];
  }
  return r;
}

struct Ended {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  long maxRssKb = 0;
  double seconds = 0;
};

Ended waitRpg(const Running& r) {
  Ended e;
  auto start = Clock::now();
  int status = 0;
  rusage use{};
  if (wait4(r.pid, &status, 0, &use) == r.pid && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  e.maxRssKb = use.ru_maxrss;
  e.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return e;
}

// Waits up to ten seconds for a file to appear.
bool appears(const std::string& path) {
  for (auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
    if (fileExists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The pid a scene wrote, once its line is whole (the file appears before
// the shell writes it); 0 when not within half a second.
pid_t scenePid(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    std::string text = readText(path);
    if (!text.empty() && text.back() == '\n') return std::stoi(text);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  std::size_t cut = text.rfind('\n', end == 0 ? 0 : end - 1);
  std::size_t start = cut == std::string::npos ? 0 : cut + 1;
  return text.substr(start, end - start);
}

// The save rewritten at the game start is one of its two whole forms.
bool wholeRecord(const std::string& text, int x, int y) {
  auto record = playerRecord("Hero", 1, 20, 20, 5, 5, 0, 0, 0, 0, x, y);
  if (text == crlfLines(record)) return true;
  record[17] = "  gamedist = 1";
  return text == crlfLines(record);
}

// No file of the run left beside the saves but the saves themselves.
std::vector<std::string> strayFiles(const std::string& folder) {
  std::vector<std::string> stray;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    if (name != "1.sav" && name != "2.sav" && name != "3.sav" && name != "start.nfo" &&
        name != "p1.nfo")
      stray.push_back(name);
  }
  return stray;
}

const char* const toTheIntro = "polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\ntype y\n";
const char* const toTheMap = "polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\ntype n\n";

struct SignalCase {
  const char* name;
  int signal;
  bool duringAProgram;  // while the intro's first scene runs, else on the map
};

class StopSignal : public testing::TestWithParam<SignalCase> {};

// Ctrl+C, a terminal closed or a session's end: the run ends as closing the window does, with
// 128 + the signal, the trace complete and the saves whole.
TEST_P(StopSignal, EndsTheRunWithItsStatusAndWholeFiles) {
  const SignalCase& c = GetParam();
  TempDir game, cwd;
  writeMinimalGame(game.path(), 12, 34);
  // The scene stands still until it is ended; its pid tells whether it was.
  writeProgram(game.path(), "cinema", "echo $$ > scene.pid\nexec sleep 30");
  std::string script = std::string(c.duringAProgram ? toTheIntro : toTheMap) +
                       "hold Right\npasses 100000000000\n";
  writeFile(cwd.path(), "s.script", script);
  Running r = startRpg({"--headless", "--game-dir", game.path(), "--script", cwd / "s.script",
                        "--trace", cwd / "trace.txt", "--max-frames", "100000000000"},
                       cwd.path());
  ASSERT_TRUE(appears(game / (c.duringAProgram ? "scene.pid" : "saves/p1.nfo")));
  pid_t scene = 0;
  if (c.duringAProgram) {
    scene = scenePid(game / "scene.pid");
    ASSERT_GT(scene, 0);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  kill(r.pid, c.signal);
  Ended e = waitRpg(r);
  EXPECT_EQ(e.status, 128 + c.signal) << readText(cwd / ".err");
  EXPECT_LT(e.seconds, 5.0);
  std::string trace = readText(cwd / "trace.txt");
  std::string last = lastLine(trace);
  EXPECT_EQ(last.substr(last.find(' ') + 1), "exit " + std::to_string(128 + c.signal)) << last;
  if (!c.duringAProgram) {
    EXPECT_NE(trace.find(" view 1"), std::string::npos) << "not on the map";
  }
  EXPECT_TRUE(wholeRecord(readText(game / "saves/p1.nfo"), 12, 34));
  EXPECT_EQ(strayFiles(game / "saves"), std::vector<std::string>{});
  if (c.duringAProgram) {
    // The scene was ended with the run, not left behind.
    EXPECT_NE(kill(scene, 0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    testing::Values(SignalCase{"SighupOnTheMap", SIGHUP, false},
                    SignalCase{"SighupDuringAProgram", SIGHUP, true},
                    SignalCase{"SigintOnTheMap", SIGINT, false},
                    SignalCase{"SigtermOnTheMap", SIGTERM, false},
                    SignalCase{"SigintDuringAProgram", SIGINT, true},
                    SignalCase{"SigtermDuringAProgram", SIGTERM, true}),
    [](const testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

// A program that ignores SIGTERM is killed after the grace; a second Ctrl+C
// while the run waits for that ends it at once.
TEST(StopSignals, AProgramThatIgnoresTheSignalIsKilledAndASecondOneEndsAtOnce) {
  for (bool second : {false, true}) {
    SCOPED_TRACE(second ? "second Ctrl+C" : "one signal");
    TempDir game, cwd;
    writeMinimalGame(game.path(), 12, 34);
    writeProgram(game.path(), "cinema", "trap '' TERM\necho $$ > scene.pid\nexec sleep 30");
    writeFile(cwd.path(), "s.script", std::string(toTheIntro) + "passes 1000\n");
    Running r = startRpg({"--headless", "--game-dir", game.path(), "--script", cwd / "s.script"},
                         cwd.path());
    ASSERT_TRUE(appears(game / "scene.pid"));
    pid_t scene = scenePid(game / "scene.pid");
    ASSERT_GT(scene, 0);
    kill(r.pid, SIGINT);
    if (second) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(r.pid, SIGINT);
    }
    Ended e = waitRpg(r);
    EXPECT_EQ(e.status, 130);
    if (second) {
      EXPECT_LT(e.seconds, 0.8);  // well within the grace
      kill(scene, SIGKILL);       // the scene was left to the terminal
    } else {
      EXPECT_GT(e.seconds, 0.2);  // the grace was given
      EXPECT_LT(e.seconds, 5.0);
      EXPECT_NE(kill(scene, 0), 0);
    }
  }
}

// A script through a pipe is read a line at a time as the run needs it:
// the first dump is there before the rest of the script has been written.
TEST(ScriptStream, APipeIsReadLineByLine) {
  TempDir game, cwd;
  writeMinimalGame(game.path());
  int pipeIn = -1;
  Running r = startRpg({"--headless", "--game-dir", game.path(), "--script", "/dev/stdin"},
                       cwd.path(), &pipeIn);
  writeAll(pipeIn, "polls 1\ndump first\ntype Down\npolls 1\n");
  EXPECT_TRUE(appears(cwd / "first.png"));
  EXPECT_FALSE(fileExists(cwd / "second.png"));
  writeAll(pipeIn, "dump second\n");
  close(pipeIn);
  Ended e = waitRpg(r);
  EXPECT_EQ(e.status, 0) << readText(cwd / ".err");
  EXPECT_TRUE(fileExists(cwd / "second.png"));
}

// Endless input without a line end ends the run as a bad script at its
// first line, having read little of it; the same for a stream that never ends.
TEST(ScriptStream, EndlessInputIsABadLineWithMemoryBounded) {
  TempDir game, cwd;
  writeMinimalGame(game.path());
  {
    Running r = startRpg({"--headless", "--game-dir", game.path(), "--script", "/dev/zero"},
                         cwd.path());
    Ended e = waitRpg(r);
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(readText(cwd / ".err").find("line 1"), std::string::npos) << readText(cwd / ".err");
  }
  // 256 MB offered through a pipe: a reader that kept it would show it.
  signal(SIGPIPE, SIG_IGN);
  int pipeIn = -1;
  Running r = startRpg({"--headless", "--game-dir", game.path(), "--script", "/dev/stdin"},
                       cwd.path(), &pipeIn);
  std::thread writer([pipeIn] {
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 256; ++i)
      if (write(pipeIn, block.data(), block.size()) < 0) break;
    close(pipeIn);
  });
  Ended e = waitRpg(r);
  writer.join();
  EXPECT_EQ(e.status, 2);
  EXPECT_NE(readText(cwd / ".err").find("line 1: longer than 4096 bytes"), std::string::npos)
      << readText(cwd / ".err");
  EXPECT_LT(e.maxRssKb, 128 * 1024);
}

// A New Game copies the new record into the first slot: the copy's words
// ("1 file(s) copied") are the trace's, and standard error holds nothing.
TEST(WhatItSays, ANewGameWritesNothingOnStandardError) {
  TempDir game, cwd;
  writeMinimalGame(game.path());
  writeFile(cwd.path(), "new.script", savingScript);
  RunOutcome r = runToEnd(RPG_BINARY,
                          {"--headless", "--game-dir", game.path(), "--script", cwd / "new.script",
                           "--trace", cwd / "trace.txt"},
                          cwd.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::string trace = readText(cwd / "trace.txt");
  EXPECT_NE(trace.find("exec \"copy saves\\\\start.nfo saves\\\\p1.nfo\""), std::string::npos) << trace;
  EXPECT_NE(trace.find(" copy \"        1 file(s) copied\"\n"), std::string::npos) << trace;
}

}  // namespace
