// The rpg program from outside: options, scripts and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/gamedir.h"

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs the built program with args in directory cwd, standard input empty.
// videoDriver, when given, is the SDL video driver the window must use.
Outcome runRpg(const std::vector<std::string>& args, const std::string& cwd,
               const char* videoDriver = nullptr) {
  std::string outPath = cwd + "/.out", errPath = cwd + "/.err";
  pid_t pid = fork();
  if (pid == 0) {
    if (videoDriver) setenv("SDL_VIDEODRIVER", videoDriver, 1);
    int in = open("/dev/null", O_RDONLY);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(RPG_BINARY)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RPG_BINARY, argv.data());
    _exit(127);
  }
  Outcome r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = readText(outPath);
  r.err = readText(errPath);
  return r;
}

TEST(CommandLine, HelpPrintsUsage) {
  TempDir dir;
  Outcome r = runRpg({"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
}

TEST(CommandLine, BadOptionsGiveTwoWithUsage) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"--headless", "--bogus"},
      {"--headless", "--script"},
      {"--headless", "--clock", "24:00:00.00"},
      {"--headless", "--clock", "12:00:00"},
      {"--headless", "--clock", "12:60:00.00"},
      {"--headless", "--max-frames", "0"},
      {"--headless", "--max-frames", "ten"},
      {"--headless", "--pace", "-1"},
      {"--headless", "--trace", ""},
  };
  for (const auto& args : bad) {
    Outcome r = runRpg(args, dir.path());
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("usage"), std::string::npos) << args.back() << ": " << r.err;
  }
}

TEST(CommandLine, MissingFilesAndFoldersGiveTwo) {
  TempDir dir;
  const std::vector<std::vector<std::string>> bad = {
      {"--headless", "--game-dir", dir / "none"},
      {"--headless", "--script", dir / "none.script"},
      {"--headless", "--trace", dir / "none/trace.txt"},
  };
  for (const auto& args : bad) {
    Outcome r = runRpg(args, dir.path());
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_FALSE(r.err.empty()) << args.back();
  }
}

TEST(CommandLine, AWindowThatCannotOpenPointsToHeadless) {
  TempDir dir;
  Outcome r = runRpg({}, dir.path(), "no-such-video-driver");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(CommandLine, ScriptOptionsNeedHeadless) {
  TempDir dir;
  const std::vector<std::vector<std::string>> headlessOnly = {
      {"--script", "s.script"}, {"--clock", "12:00:00.00"}, {"--max-frames", "5"}};
  for (const auto& option : headlessOnly) {
    Outcome r = runRpg(option, dir.path(), "no-such-video-driver");
    EXPECT_EQ(r.status, 2) << option[0];
    EXPECT_NE(r.err.find("need --headless"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, BadScriptNamesItsLine) {
  TempDir dir;
  writeFile(dir.path(), "s.script", "# start\ntype Enter\nwalk Up\n");
  Outcome r = runRpg({"--headless", "--script", dir / "s.script"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
}

class Game : public testing::Test {
 protected:
  void SetUp() override { writeMinimalGame(game.path()); }
  Outcome play(const std::string& script, std::vector<std::string> more = {}) {
    writeFile(cwd.path(), "s.script", script);
    std::vector<std::string> args{"--headless", "--game-dir", game.path(), "--script",
                                  cwd / "s.script", "--trace", cwd / "trace.txt"};
    args.insert(args.end(), more.begin(), more.end());
    return runRpg(args, cwd.path());
  }
  TempDir game, cwd;
};

TEST_F(Game, MaxFramesGivesThree) {
  Outcome r = play("frames 100000\n", {"--max-frames", "50"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.err.empty());
  EXPECT_NE(readText(cwd / "trace.txt").find("exit 3"), std::string::npos);
}

TEST_F(Game, EndOfScriptGivesZeroAndDumpsLandInTheCurrentFolder) {
  Outcome r = play("frames 80\ndump title\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(cwd / "title.png"));
  EXPECT_TRUE(readScreenDump(cwd / "title.screen").ok);
  std::string trace = readText(cwd / "trace.txt");
  EXPECT_NE(trace.find(" dump \"title\"\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" exit 0\n"), std::string::npos) << trace;
}

TEST_F(Game, EndStepGivesZeroAtOnce) {
  Outcome r = play("frames 10\nend\nframes 100000\n", {"--max-frames", "1000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readText(cwd / "trace.txt").find("\n10 exit 0\n"), std::string::npos);
}

}  // namespace
