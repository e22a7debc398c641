// The rpg program from outside: options, scripts and exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gamedir.h"
#include "tests/support/process.h"

namespace {

using Outcome = RunOutcome;

// Runs the built program with args in directory cwd, standard input empty.
// videoDriver, when given, is the SDL video driver the window must use.
Outcome runRpg(const std::vector<std::string>& args, const std::string& cwd,
               const char* videoDriver = nullptr) {
  return runToEnd(RPG_BINARY, args, cwd, videoDriver);
}

// Runs as runRpg does, standard input from inFd; a run still going after
// 30 seconds is killed and counts as status -1.
Outcome runBounded(const std::vector<std::string>& args, const std::string& cwd, int inFd = -1) {
  pid_t pid = startProgram(RPG_BINARY, args, cwd, inFd);
  Outcome r;
  int status = 0;
  for (int tick = 0; pid > 0; ++tick) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
      break;
    }
    if (tick == 3000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  r.out = readText(cwd + "/.out");
  r.err = readText(cwd + "/.err");
  return r;
}

// The limit is on the whole run: a script that gives nothing, a pipe kept
// open or a FIFO nobody opens, a trace blocked in a pipe nobody reads, ends
// the run when it is reached.
TEST(CommandLine, MaxSecondsBoundsTheWaitForTheScriptAndTheTrace) {
  TempDir dir;
  writeMinimalGame(dir / "game");
  const std::string fifo = dir / "fifo", unread = dir / "unread";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(unread.c_str(), 0600), 0);
  // Without the limit a walk that ends by itself (status 0), tracing far
  // more than a pipe holds.
  writeFile(dir.path(), "walk.script", "type Enter\ntype Enter\ntype n\nhold Right\nframes 200000\n");
  const struct {
    const char* name;
    bool pipe;  // the script on standard input, a pipe whose writer stays silent
    std::string script;
    std::string first;  // written into the pipe at once
    bool traceUnread = false;  // the trace into a FIFO held open and never read
  } cases[] = {
      {"a pipe that never writes", true, "/dev/stdin", ""},
      {"a pipe that stops after a step", true, "/dev/stdin", "polls 1\n"},
      {"a FIFO that nobody opens", false, fifo, ""},
      {"a trace into a pipe nobody reads", false, dir / "walk.script", "", true},
  };
  for (const auto& c : cases) {
    int fds[2] = {-1, -1};
    if (c.pipe) {
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      ASSERT_EQ(write(fds[1], c.first.data(), c.first.size()), static_cast<ssize_t>(c.first.size()));
    }
    int reader = c.traceUnread ? open(unread.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
    Outcome r = runBounded({"--headless", "--game-dir", dir / "game", "--script", c.script, "--max-seconds",
                            "1", "--trace", c.traceUnread ? unread : dir / "trace.txt"},
                           dir.path(), fds[0]);
    if (c.pipe) {
      close(fds[0]);
      close(fds[1]);
    }
    EXPECT_EQ(r.status, 3) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("rpg: stopped after 1 seconds (--max-seconds)"), std::string::npos)
        << c.name << ": " << r.err;
    if (c.traceUnread) {
      // The trace had filled the pipe: the run was blocked in its write.
      int size = fcntl(reader, F_GETPIPE_SZ);
      std::string held(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
      EXPECT_EQ(read(reader, held.data(), held.size()), size) << c.name;
      close(reader);
    } else {
      EXPECT_NE(readText(dir / "trace.txt").find(" exit 3\n"), std::string::npos) << c.name;
    }
  }
}

// An output named as one of the inputs is refused, naming both, and the
// input is left as it was.
TEST(CommandLine, AnOutputOverAnInputIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  writeMinimalGame(dir / "game");
  const std::string script = "polls 1\ndump s\n";
  const std::string settings = "scale 2\n";
  const std::string game = dir / "game";
  std::filesystem::create_directories(dir / "config/rpg");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
    std::string says;
  } cases[] = {
      {"a trace over the script", {"--headless", "--script", dir / "s.script", "--trace", dir / "s.script"},
       "s.script", "--trace \"" + dir / "s.script" + "\" is the same file as --script \"" + dir / "s.script" + "\""},
      {"a trace over the script through a link",
       {"--headless", "--script", dir / "s.script", "--trace", dir / "link"},
       "s.script", "--trace \"" + dir / "link" + "\" is the same file as --script"},
      {"a dump over the script", {"--headless", "--script", dir / "s.screen"}, "s.screen",
       "script line 2: dump \"s\" would write \"s.screen\", which is the script"},
      {"a recording over the settings", {"--config", dir / "my.conf", "--record", dir / "my.conf"},
       "my.conf", "--record \"" + dir / "my.conf" + "\" is the same file as --config \"" + dir / "my.conf" + "\""},
      {"a trace over the settings", {"--config", dir / "my.conf", "--trace", dir / "my.conf"},
       "my.conf", "--trace \"" + dir / "my.conf" + "\" is the same file as --config"},
      {"a recording over the default settings", {"--record", dir / "config/rpg/settings"},
       "config/rpg/settings", "is the same file as the settings file \"" + dir / "config/rpg/settings" + "\""},
      // Two outputs in one file: one there already, or one name not there yet.
      {"a recording into the trace", {"--trace", dir / "my.conf", "--record", dir / "link.conf"}, "my.conf",
       "--record \"" + dir / "link.conf" + "\" is the same file as --trace \"" + dir / "my.conf" + "\""},
      {"a recording into the trace, both new", {"--trace", dir / "new.txt", "--record", "./new.txt"}, "",
       "--record \"./new.txt\" is the same file as --trace \"" + dir / "new.txt" + "\""},
      {"a dump into the trace", {"--headless", "--script", dir / "s.script", "--trace", dir / "s.png"}, "s.script",
       "script line 2: dump \"s\" would write \"s.png\", which is the trace \"" + dir / "s.png" + "\""},
  };
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = savedConfig ? savedConfig : "";
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  for (const auto& c : cases) {
    writeFile(dir.path(), "s.script", script);
    writeFile(dir.path(), "s.screen", script);
    std::filesystem::remove(dir / "link");
    std::filesystem::create_symlink(dir / "s.script", dir / "link");
    std::filesystem::remove(dir / "link.conf");
    std::filesystem::remove(dir / "new.txt");
    std::filesystem::remove(dir / "s.png");
    writeFile(dir.path(), "my.conf", settings);
    std::filesystem::create_symlink(dir / "my.conf", dir / "link.conf");
    writeFile(dir.path(), "config/rpg/settings", settings);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--game-dir", game});
    Outcome r = runRpg(args, dir.path(), "no-such-video-driver");
    EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    std::string kept = c.input.find("script") != std::string::npos || c.input == "s.screen" ? script : settings;
    if (!c.input.empty()) {
      EXPECT_EQ(readText(dir / c.input), kept) << c.name;
    }
    EXPECT_FALSE(fileExists(dir / "new.txt")) << c.name;
    if (c.args.back() == dir / "s.png") {
      EXPECT_NE(readText(dir / "s.png").find(" exit 2\n"), std::string::npos) << c.name << ": the trace whole";
    } else {
      EXPECT_FALSE(fileExists(dir / "s.png")) << c.name;
    }
  }
  if (savedConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

// How a run of the table below is set up beyond its arguments.
enum class Stdout { file, full, closed };
struct RunSetup {
  std::vector<std::pair<std::string, std::optional<std::string>>> env;  // none: unset
  Stdout out = Stdout::file;
  rlim_t fileSizeLimit = 0;  // RLIMIT_FSIZE, 0 for none
  bool unprivileged = false;  // as nobody when the tests run as root (who may read anything)
};

// Runs the program as runRpg does (the window with no video driver it can
// use), in the setup's environment and standard output.
Outcome runSetUp(const std::vector<std::string>& args, const std::string& cwd, const RunSetup& setup) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("SDL_VIDEODRIVER", "no-such-video-driver", 1);
    setenv("XDG_DATA_HOME", (cwd + "/.data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (cwd + "/.no-games").c_str(), 1);
    for (const auto& [name, value] : setup.env) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    int in = open("/dev/null", O_RDONLY);
    int err = open((cwd + "/.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = setup.out == Stdout::full ? open("/dev/full", O_WRONLY)
                                        : open((cwd + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (setup.out == Stdout::closed) close(1);
    if (setup.fileSizeLimit) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<std::string> words;
    if (setup.unprivileged && geteuid() == 0)
      words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    words.push_back(RPG_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (const auto& a : words) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Outcome r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = setup.out == Stdout::file ? readText(cwd + "/.out") : "";
  r.err = readText(cwd + "/.err");
  return r;
}

// Whether every byte of text is printable ASCII or a line end.
bool plainText(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == '\n' || (c >= 32 && c < 127); });
}

// Every finding of a hostile run of the command line: what it must end
// with, what it must say (in one line where it is a refusal), and what
// it must not.
TEST(CommandLine, EachFailureHasItsStatusAndSaysWhatAndWhy) {
  TempDir dir;
  const std::string game = dir / "game";
  writeMinimalGame(game);
  writeMinimalGame(dir / "share/rpg/games/demo");
  writeMinimalGame(dir / ".data/rpg/games/mine");
  std::filesystem::create_directories(dir / "empty");
  // A game its player may not read: the folders above it open to everyone.
  writeMinimalGame(dir / "closed");
  chmod(dir.path().c_str(), 0755);
  chmod((dir / "closed").c_str(), 0);
  std::string randomBytes;
  for (int i = 0; i < 512; ++i) randomBytes += static_cast<char>((i * 7919 + 13) % 256);
  writeFile(dir.path(), "keys.conf", "pause-key Foo, Bar\n");
  writeFile(dir.path(), "bom.conf", "\xEF\xBB\xBFscale 99\n");
  writeFile(dir.path(), "random.conf", randomBytes);
  writeFile(dir.path(), "long.conf", "scale " + std::string(60000, '9') + "\n");
  writeFile(dir.path(), "bom.script", "\xEF\xBB\xBFpolls 1\n");
  writeFile(dir.path(), "dump.script", "polls 1\ndump t\n");
  writeFile(dir.path(), "frames.script", "frames 100\n");
  const RunSetup plain;
  const RunSetup full{{}, Stdout::full};
  const RunSetup closed{{}, Stdout::closed};
  const RunSetup relativeHome{{{"HOME", "relhome"}, {"XDG_DATA_HOME", std::nullopt},
                            {"XDG_DATA_DIRS", dir / "share"}}};
  const RunSetup smallFiles{{}, Stdout::file, 4096};
  const RunSetup unprivileged{{}, Stdout::file, 0, true};
  const std::string seeHelp = "; see rpg --help\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    RunSetup setup;
    int status;
    std::string says;
    std::string notSays = "\x01";
    bool oneLine = false;  // the whole of standard error is says
  } cases[] = {
      // The syntax.
      {"an unknown option", {"--bogus"}, plain, 2, "rpg: unknown option \"--bogus\"" + seeHelp, "usage", true},
      {"a word", {"play"}, plain, 2, "rpg: rpg takes no words besides its options, not \"play\"" + seeHelp, "", true},
      {"--opt=value", {"--headless", "--game-dir=" + game, "--script=" + dir / "frames.script", "--max-frames=5"},
       plain, 3, "rpg: stopped after 5 frames (--max-frames)"},
      {"--opt=value for the window", {"--scale=4", "--game-dir", game}, plain, 2, "the window needs a display",
       "unknown option"},
      {"-V", {"-V"}, plain, 0, ""},
      // Options that do nothing in the mode chosen, and bad values, at once.
      {"--headless --scale", {"--headless", "--scale", "4"}, plain, 2,
       "rpg: --scale is an option of the window; --headless takes none of them" + seeHelp, "", true},
      {"--headless --config", {"--headless", "--config", "nope.conf", "--game-dir", game}, plain, 2,
       "rpg: --config is an option of the window; --headless takes none of them" + seeHelp, "", true},
      {"--bind of an unknown host key", {"--bind", "Foo=Up", "--game-dir", game}, plain, 2,
       "rpg: bad --bind \"Foo=Up\" (unknown host key \"Foo\"; SDL's key names", "the window needs a display"},
      // The same kind of failure, the same status.
      {"a trace in a missing folder", {"--headless", "--game-dir", game, "--trace", dir / "none/t"}, plain, 2,
       "cannot write the trace \"" + dir / "none/t" + "\""},
      {"a recording in a missing folder", {"--game-dir", game, "--record", dir / "none/r"}, plain, 2,
       "cannot write the recording \"" + dir / "none/r" + "\"", "session recorded"},
      {"a game directory that holds no game", {"--headless", "--game-dir", dir / "empty"}, plain, 2,
       "rpg: the game directory \"" + dir / "empty" + "\" holds no game (none of the folders graphics, palettes, "
       "map, saves)\n", "", true},
      {"a missing game directory", {"--headless", "--game-dir", dir / "none"}, plain, 2, "does not exist"},
      {"a game directory that cannot be read", {"--headless", "--game-dir", dir / "closed"}, unprivileged, 2,
       "rpg: the game directory \"" + dir / "closed" + "\" cannot be read: Permission denied\n", "", true},
      // Messages: the file and the line, every bad name, no raw bytes, cut short.
      {"window keys SDL does not know", {"--config", dir / "keys.conf", "--game-dir", game}, plain, 2,
       dir / "keys.conf" + ":1: bad pause-key \"Foo, Bar\" (unknown key \"Foo\", \"Bar\"; SDL's key names"},
      {"a settings file after a byte-order mark", {"--config", dir / "bom.conf", "--game-dir", game}, plain, 2,
       dir / "bom.conf" + ":1: bad scale \"99\" (1 to 16)"},
      {"a settings file of random bytes", {"--config", dir / "random.conf", "--game-dir", game}, plain, 2,
       "random.conf:1: "},
      {"a value of 60,000 bytes", {"--config", dir / "long.conf", "--game-dir", game}, plain, 2,
       "long.conf:1: bad scale \"" + std::string(80, '9') + "...\" (60000 bytes) (1 to 16); skipped"},
      {"a script after a byte-order mark", {"--headless", "--game-dir", game, "--script", dir / "bom.script"},
       plain, 0, ""},
      {"a relative HOME", {"--headless", "--game", "demo"}, relativeHome, 2,
       "XDG_DATA_HOME is not set, HOME is \"relhome\", not an absolute folder"},
      // Outputs: written whole or said, and nothing left cut short.
      {"--help into a full disk", {"--help"}, full, 1, "rpg: cannot write to standard output: No space left on device\n", "", true},
      {"--version into a closed output", {"--version"}, closed, 1, "rpg: cannot write to standard output: Bad file descriptor\n", "", true},
      {"--list-games into a full disk", {"--list-games"}, full, 1, "rpg: cannot write to standard output: No space left on device\n", "", true},
      {"a dump that cannot be written", {"--headless", "--game-dir", game, "--script", dir / "dump.script"},
       smallFiles, 1, "rpg: script line 2: cannot write dump \"t\": t."},
  };
  for (const auto& c : cases) {
    Outcome r = runSetUp(c.args, dir.path(), c.setup);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.oneLine) {
      EXPECT_EQ(r.err, c.says) << c.name;
    } else {
      EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    }
    if (!c.notSays.empty()) {
      EXPECT_EQ(r.err.find(c.notSays), std::string::npos) << c.name << ": " << r.err;
    }
    EXPECT_TRUE(plainText(r.err)) << c.name << ": " << r.err;
    EXPECT_LT(r.err.size(), 2000u) << c.name;
  }
  // What the cases left: -V is the version, a dump cut short is gone.
  EXPECT_EQ(runSetUp({"-V"}, dir.path(), plain).out.rfind("rpg ", 0), 0u);
  EXPECT_FALSE(fileExists(dir / "t.png"));
  EXPECT_FALSE(fileExists(dir / "t.screen"));
  chmod((dir / "closed").c_str(), 0700);
}

// Usage that was asked for goes to standard output with status 0; after a bad option it is looked
// for on standard error, with status 2.
TEST(CommandLine, HelpPrintsUsage) {
  TempDir dir;
  Outcome r = runRpg({"--help"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
}

// A bad command line is one line naming what is wrong and pointing to
// --help, never the whole usage.
TEST(CommandLine, BadOptionsGiveTwoInOneLine) {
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
    EXPECT_EQ(r.err.rfind("rpg: ", 0), 0u) << args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("; see rpg --help\n"), std::string::npos) << args.back() << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args.back() << ": " << r.err;
  }
}

TEST(CommandLine, MissingFilesAndFoldersGiveTwo) {
  TempDir dir;
  writeFile(dir.path(), "file", "x");
  // The path at fault stands last in each args, so args.back() serves both as the label of a
  // failure and as the text the message must contain. A folder given as a script is reported in
  // the same words as a missing one.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } bad[] = {
      {{"--headless", "--game-dir", dir / "none"}, "does not exist"},
      {{"--headless", "--game-dir", dir / "file"}, "is not a folder"},
      {{"--headless", "--script", dir / "none.script"}, "cannot read the script"},
      {{"--headless", "--script", dir.path()}, "cannot read the script"},
  };
  for (const auto& c : bad) {
    Outcome r = runRpg(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_NE(r.err.find(c.args.back()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A file named on the command line that cannot be what it names is refused
// at once, in our own words: nothing reads without end or waits in open.
TEST(CommandLine, OptionFilesOfTheWrongKindAreRefusedAtOnce) {
  TempDir dir;
  writeMinimalGame(dir / "game");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  writeFile(dir.path(), "big", std::string(64 * 1024 + 1, '#'));
  const std::string game = dir / "game";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--config", "/dev/zero"}, 2, "cannot read the settings \"/dev/zero\": it is not a regular file"},
      {{"--config", fifo}, 2, "cannot read the settings \"" + fifo + "\": it is not a regular file"},
      {{"--config", dir / "big"}, 2, "cannot read the settings \"" + dir / "big" + "\": it is larger than 64 KiB"},
      {{"--config", "/proc/self/mem"}, 2, "cannot read the settings \"/proc/self/mem\": "},
      {{"--record", fifo}, 2, "cannot write the recording \"" + fifo + "\": it is not a regular file"},
      {{"--headless", "--trace", fifo}, 2, "cannot write the trace \"" + fifo + "\": it is a pipe that nobody reads"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--game-dir", game});
    Outcome r = runRpg(args, dir.path(), "no-such-video-driver");
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    EXPECT_NE(r.err.find("rpg: " + c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("basic_"), std::string::npos) << r.err;
  }
}

// Started from a folder that holds no game: the console line is the game's
// own, the details name the folder taken and the option that names another.
TEST(CommandLine, AFolderWithoutAGameIsNamedWithTheWayToAnother) {
  TempDir dir, game;
  writeMinimalGame(game.path());
  // The game now lacks just one file, which sets it apart from the empty folder in the second half
  // of the test.
  std::filesystem::remove(game / "saves/1.sav");
  // Without --game-dir the current folder is taken as the game's, and this one is empty.
  Outcome empty = runRpg({"--headless"}, dir.path());
  EXPECT_EQ(empty.status, 1);
  // The whole of standard output is compared, so the hint about the folder must not appear there;
  // it is looked for on standard error.
  EXPECT_EQ(empty.out, "\r\nPath not found in module TEXTFILE at address 0001:0001\r\n");
  EXPECT_NE(empty.err.find("the game directory is \"" + dir.path() + "\""), std::string::npos)
      << empty.err;
  EXPECT_NE(empty.err.find("--game-dir names another"), std::string::npos) << empty.err;
  // A game with one file missing is a game: no hint there.
  Outcome partial = runRpg({"--headless", "--game-dir", game.path()}, dir.path());
  EXPECT_EQ(partial.status, 1);
  EXPECT_NE(partial.err.find("saves\\1.sav"), std::string::npos) << partial.err;
  EXPECT_EQ(partial.err.find("--game-dir"), std::string::npos) << partial.err;
}

// Script lines are bounded; a line end of CR LF does not count.
TEST(CommandLine, ScriptLinesLongerThan4096BytesAreBad) {
  TempDir dir, game;
  writeMinimalGame(game.path());
  const struct {
    const char* name;
    std::string script;
    int status;
  } cases[] = {
      {"4096 bytes", "polls 1\n#" + std::string(4095, 'a') + "\n", 0},
      {"4096 bytes and CR LF", "polls 1\r\n#" + std::string(4095, 'a') + "\r\n", 0},
      {"4097 bytes", "polls 1\n#" + std::string(4096, 'a') + "\n", 2},
      {"4097 bytes, no line end", "polls 1\n#" + std::string(4096, 'a'), 2},
  };
  for (const auto& c : cases) {
    writeFile(dir.path(), "s.script", c.script);
    Outcome r = runRpg({"--headless", "--game-dir", game.path(), "--script", dir / "s.script"},
                       dir.path());
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("line 2: longer than 4096 bytes"), std::string::npos) << c.name << r.err;
    }
  }
}

TEST(CommandLine, AWindowThatCannotOpenPointsToHeadless) {
  TempDir dir;
  Outcome r = runRpg({}, dir.path(), "no-such-video-driver");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST(CommandLine, VersionNamesTheProgram) {
  TempDir dir;
  Outcome r = runRpg({"--version"}, dir.path());
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 matches only at the very start, so nothing may be printed before the
  // name.
  EXPECT_EQ(r.out.rfind("rpg ", 0), 0u) << r.out;
}

TEST(CommandLine, NoDisplayIsSaidInOneLineWithinASecond) {
  TempDir dir;
  // Both SDL drivers work without a screen, so SDL itself would not fail here. The program has to
  // turn them down rather than run in a window that nobody can see.
  for (const char* driver : {"offscreen", "dummy"}) {
    auto started = std::chrono::steady_clock::now();
    Outcome r = runRpg({}, dir.path(), driver);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << driver;
    EXPECT_EQ(r.status, 2) << driver;
    EXPECT_NE(r.err.find("needs a display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    // Exactly one line end: neither a usage text nor a library's message may come along.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// The display the environment names, and what the one line says of it:
// nothing of a library before it, and no guess at another driver.
TEST(CommandLine, NoDisplayNamesTheDisplayThatCouldNotBeOpened) {
  TempDir dir;
  // A null pointer means the variable is not set, an empty string that it is set to nothing. The
  // first two cases expect the same answer for both.
  struct Case {
    const char *display, *wayland, *said;
  };
  const Case cases[] = {
      {nullptr, nullptr, "none is set"},
      {"", "", "none is set"},
      {":9999", nullptr, "cannot open the display \":9999\""},
      {nullptr, "no-such-wayland-9", "cannot open the Wayland display \"no-such-wayland-9\""},
  };
  // The child inherits the environment as set here; the test's own is put back.
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER", "ASAN_OPTIONS"}) {
    const char* v = std::getenv(name);
    // The byte 1 marks a variable that was not set, so that the last loop can tell it from an
    // empty one and remove it again.
    saved.emplace_back(name, v ? v : std::string("\x01"));
  }
  // setenv needs a string, so a null value has to remove the variable instead.
  auto set = [](const char* name, const char* value) {
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  };
  // XDG_RUNTIME_DIR is removed as well, since a Wayland client looks there for its socket and
  // could otherwise reach the desktop the tests run on. The checks in this loop are EXPECTs, which
  // do not leave the test, so the restoring loop after it still runs when one fails.
  for (const Case& c : cases) {
    set("DISPLAY", c.display);
    set("WAYLAND_DISPLAY", c.wayland);
    set("XDG_RUNTIME_DIR", nullptr);
    set("SDL_VIDEODRIVER", nullptr);
    // Xlib keeps a little of a display it failed to open.
    set("ASAN_OPTIONS", "detect_leaks=0");
    Outcome r = runRpg({}, dir.path());
    EXPECT_EQ(r.status, 2) << c.said;
    EXPECT_EQ(r.err.rfind("rpg: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  for (const auto& [name, value] : saved) set(name.c_str(), value == "\x01" ? nullptr : value.c_str());
}

TEST(CommandLine, WindowSettingsAreCheckedAndBadLinesNamed) {
  TempDir dir;
  // The first line is good and the second bad, so the 2 in the message shows that lines are
  // counted from 1.
  writeFile(dir.path(), "settings", "scale 2\nscale zero\n");
  // The settings are read before the window opens (here it cannot).
  Outcome r = runRpg({"--config", dir / "settings"}, dir.path(), "no-such-video-driver");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("settings:2: bad scale \"zero\""), std::string::npos) << r.err;
  // These cover a missing settings file, bad values, a binding without its second half, and
  // recording combined with --headless. Only the status and the presence of some message are
  // checked, not its words.
  const std::vector<std::vector<std::string>> bad = {
      {"--config", dir / "none"}, {"--scale", "0"}, {"--pixels", "soft"}, {"--bind", "W"},
      {"--headless", "--record", "s.script"}};
  for (const auto& args : bad) {
    Outcome b = runRpg(args, dir.path(), "no-such-video-driver");
    EXPECT_EQ(b.status, 2) << args.back();
    EXPECT_FALSE(b.err.empty()) << args.back();
  }
}

TEST(CommandLine, ScriptOptionsNeedHeadless) {
  TempDir dir;
  const std::vector<std::vector<std::string>> headlessOnly = {
      {"--script", "s.script"}, {"--clock", "12:00:00.00"}, {"--max-frames", "5"},
      {"--max-seconds", "5"}};
  for (const auto& option : headlessOnly) {
    Outcome r = runRpg(option, dir.path(), "no-such-video-driver");
    EXPECT_EQ(r.status, 2) << option[0];
    EXPECT_EQ(r.err, "rpg: " + option[0] + " needs --headless; see rpg --help\n");
  }
}

TEST(CommandLine, BadScriptNamesItsLine) {
  TempDir dir;
  writeFile(dir.path(), "s.script", "# start\ntype Enter\nwalk Up\n");
  Outcome r = runRpg({"--headless", "--script", dir / "s.script"}, dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
}

// Runs a script against a minimal game made anew for each test. The game and the current folder
// are kept apart, so a test can tell what the program writes beside the game from what it writes
// where it was started.
class Game : public testing::Test {
 protected:
  void SetUp() override { writeMinimalGame(game.path()); }
  Outcome play(const std::string& script, std::vector<std::string> more = {}) {
    writeFile(cwd.path(), "s.script", script);
    std::vector<std::string> args{"--headless", "--game-dir", game.path(), "--script",
                                  cwd / "s.script", "--trace", cwd / "trace.txt"};
    // The extra options come last, so one of them can repeat an option given above. The trace test
    // below passes a second --trace this way and relies on the later one counting.
    args.insert(args.end(), more.begin(), more.end());
    return runRpg(args, cwd.path());
  }
  TempDir game, cwd;
};

TEST_F(Game, MaxFramesGivesThree) {
  // The script asks for far more frames than the limit of 50, so the limit must end the run. The
  // trace has to be complete even then, down to its exit line.
  Outcome r = play("frames 100000\n", {"--max-frames", "50"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.err.empty());
  EXPECT_NE(readText(cwd / "trace.txt").find("exit 3"), std::string::npos);
}

TEST_F(Game, EndOfScriptGivesZeroAndDumpsLandInTheCurrentFolder) {
  // The name in the dump step becomes the name of two files, a picture and a screen dump that can
  // be read back.
  Outcome r = play("frames 80\ndump title\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fileExists(cwd / "title.png"));
  EXPECT_TRUE(readScreenDump(cwd / "title.screen").ok);
  std::string trace = readText(cwd / "trace.txt");
  EXPECT_NE(trace.find(" dump \"title\"\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find(" exit 0\n"), std::string::npos) << trace;
}

// A trace that cannot be written, at open, at the end or when it is
// written out before a program starts, fails the run and names the file:
// at open as a file named that cannot be used (2), later as a failure (1).
TEST_F(Game, ATraceThatCannotBeWrittenFailsTheRun) {
  const struct {
    const char* name;
    std::string trace;
    std::string script;
    int status;
  } cases[] = {
      {"at open", cwd / "none/trace.txt", "polls 1\n", 2},
      {"at the end", "/dev/full", "polls 1\n", 1},
      {"before a program", "/dev/full", "polls 1\ntype Enter\npolls 1\ntype Enter\npolls 1\ntype y\n", 1},
  };
  for (const auto& c : cases) {
    Outcome r = play(c.script, {"--trace", c.trace});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.err.find("cannot write the trace \"" + c.trace + "\""), std::string::npos)
        << c.name << ": " << r.err;
    // Nothing was started on a trace that could not be written.
    EXPECT_FALSE(fileExists(game / "calls.log")) << c.name;
  }
}

TEST_F(Game, EndStepGivesZeroAtOnce) {
  // If the end step were ignored, the run would go on into the 100000 frames and stop at the limit
  // of 1000 with status 3. The exit line must begin with 10, the frames played before the step.
  Outcome r = play("frames 10\nend\nframes 100000\n", {"--max-frames", "1000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readText(cwd / "trace.txt").find("\n10 exit 0\n"), std::string::npos);
}

}  // namespace
