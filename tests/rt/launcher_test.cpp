/*
 * Sends command lines through runCommand and checks where each one ends up: a program in the game
 * directory, one in the standard folder, the built-in copy, or the shell that COMSPEC names. The
 * programs are small shell scripts that write their arguments to files in the folder they run in,
 * and the tests read those files back. Error messages are taken from m.reports, while copy
 * messages and the choice of program come from the trace. COMSPEC belongs to the whole process, so
 * the fixture clears it before each test and puts it back after.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "rt/launcher.h"
#include "tests/rt/rt_machine.h"

namespace {

namespace fs = std::filesystem;

// Each test starts without COMSPEC and gets the old value back.
class LauncherTest : public RtTest {
 protected:
  void SetUp() override {
    RtTest::SetUp();
    // Copied into a string before unsetenv, because the pointer from getenv need not outlive a
    // change of the environment.
    if (const char* v = std::getenv("COMSPEC")) saved = v;
    unsetenv("COMSPEC");
    // A sibling that records its arguments in the folder it runs in.
    writeProgram(dir.path(), "fight",
                 "printf '%s' \"$#\" > argc.txt; printf '%s' \"$1\" > arg.txt");
  }
  void TearDown() override {
    // A variable that was unset must not come back as an empty one: an empty COMSPEC makes
    // runCommand fail, an unset one does not.
    if (saved) setenv("COMSPEC", saved->c_str(), 1);
    else unsetenv("COMSPEC");
    RtTest::TearDown();
  }

  // Runs a line and gives what it reported (standard error, in the game).
  std::string run(const std::string& line) {
    // The report text grows over the whole test, so only what follows this mark belongs to the
    // line.
    std::size_t before = m.reports.size();
    runCommand(line);
    return m.reports.substr(before);
  }

  // Runs a copy line and gives what the copy said, each message a line:
  // the trace's "copy" events, unquoted; nothing of it is reported.
  std::string copy(const std::string& line) {
    std::string file = path("copy-trace.txt");
    m.openTrace(file);
    std::string reported = run(line);
    m.closeTrace();
    EXPECT_EQ(reported, "") << line;
    std::string said, trace = readText(file);
    // The pattern is 7 characters long, so at += 7 lands on the first character of the message.
    // The leading blank keeps the line's own exec event out: there a quote, not a blank, stands
    // before the word copy.
    for (std::size_t at = 0; (at = trace.find(" copy \"", at)) != std::string::npos;) {
      at += 7;
      std::size_t end = trace.find('\n', at) - 1;  // before the closing quote
      for (; at < end; ++at) {
        // The trace writes a backslash as two; dropping the first of each pair gives the message
        // back as it was said.
        if (trace[at] == '\\') ++at;
        said += trace[at];
      }
      said += '\n';
    }
    return said;
  }

  std::optional<std::string> saved;
};

TEST_F(LauncherTest, ASiblingGetsTheRestOfTheLineAsItsOneArgument) {
  struct Case {
    std::string line, argc, arg;
  };
  // Only the first blank separates name and argument, so "fight  two  words " passes " two  words
  // ". A lone blank after the name still gives one empty argument, and no blank gives none.
  for (const auto& c : std::vector<Case>{{"fight fight\\grass1", "1", "fight\\grass1"},
                                         {"fight 1", "1", "1"},
                                         {"FIGHT abc         ", "1", "abc         "},
                                         {"fight  two  words ", "1", " two  words "},
                                         {"fight ", "1", ""},
                                         {"fight", "0", ""}}) {
    EXPECT_EQ(run(c.line), "") << c.line;
    EXPECT_EQ(readText(path("argc.txt")), c.argc) << c.line;
    EXPECT_EQ(readText(path("arg.txt")), c.arg) << c.line;
  }
}

TEST_F(LauncherTest, ShellCharactersArePassedLiterallyAndRunNothing) {
  // The script quotes "$1", so a "*" in arg.txt shows that nothing on the way expanded it. A
  // command that did run would leave "pwned" in the game directory, where the script works.
  for (const std::string arg : {"x;touch pwned", "x | touch pwned", "$(touch pwned)",
                                "`touch pwned`", "x && touch pwned", "x > pwned", "*"}) {
    run("fight " + arg);
    EXPECT_EQ(readText(path("arg.txt")), arg);
    EXPECT_FALSE(fileExists(path("pwned"))) << arg;
  }
}

TEST_F(LauncherTest, UnknownProgramsAreABadCommandAndReturn) {
  writeFile(dir.path(), "notes", "not a program");
  writeFile(dir.path(), "sub/prog", "");
  // "notes" has no execute permission and "sub" is a folder. "true" exists on the host but is not
  // looked for along its PATH.
  for (const std::string line : {"nosuch 1", "notes", "sub\\prog", "sub/prog", "..\\fight",
                                 "/bin/true", "c:fight", "sub", "true", "sh -c true"}) {
    EXPECT_EQ(run(line), "Bad command or file name\n") << line;
    EXPECT_FALSE(fileExists(path("arg.txt"))) << line;
  }
  EXPECT_EQ(run(""), "");
}

// As a command search path goes on after the current folder: the game's
// own program wins, a standard one runs where the game has none, found by
// the same rules (no path, letter case folded, a program file), in the game
// directory; the trace says which ran.
TEST_F(LauncherTest, AStandardProgramRunsWhereTheGameHasNone) {
  TempDir standard;
  // The copies in "sub" make sure that "sub\stats" is refused for its path and not because there
  // is nothing to run.
  for (const std::string& folder : {standard.path(), standard / "sub"})
    for (const char* name : {"fight", "stats"})
      writeProgram(folder, name, "printf 'standard %s' \"$1\" > which.txt");
  writeFile(standard.path(), "cinema", "not a program");
  const struct {
    std::string line, folder, which, event;  // which: what the program wrote, "" none
  } cases[] = {
      {"fight 1", standard.path(), "", "program \"fight\" game"},
      {"stats 2", standard.path(), "standard 2", "program \"stats\" standard"},
      {"STATS 3", standard.path(), "standard 3", "program \"STATS\" standard"},
      {"cinema 1", standard.path(), "", ""},
      {"sub\\stats 1", standard.path(), "", ""},
      {"stats 1", "", "", ""},
      {"stats 1", standard / "none", "", ""},
  };
  for (const auto& c : cases) {
    // Both output files go before each case, or one left by an earlier case would pass for a run.
    fs::remove(path("which.txt"));
    fs::remove(path("arg.txt"));
    state.standardPrograms = c.folder;
    m.openTrace(path("trace.txt"));
    std::string said = run(c.line);
    m.closeTrace();
    std::string trace = readText(path("trace.txt"));
    const bool ran = !c.event.empty();
    EXPECT_EQ(said, ran ? "" : "Bad command or file name\n") << c.line;
    EXPECT_EQ(fileExists(path("which.txt")) ? readText(path("which.txt")) : "", c.which) << c.line;
    // Only the game's own "fight" writes arg.txt, so it must appear just when something ran and
    // which.txt stayed absent.
    EXPECT_EQ(fileExists(path("arg.txt")), c.which.empty() && ran) << c.line;
    std::size_t at = trace.find(" program ");
    if (ran) {
      ASSERT_NE(at, std::string::npos) << c.line << ": " << trace;
      EXPECT_EQ(trace.substr(at + 1, trace.find('\n', at) - at - 1), c.event) << c.line;
      // Before the program ran, and no host folder named in it.
      EXPECT_LT(trace.find("exec "), at) << trace;
      EXPECT_EQ(trace.find(standard.path()), std::string::npos) << trace;
    } else {
      EXPECT_EQ(at, std::string::npos) << c.line << ": " << trace;
    }
  }
}

TEST_F(LauncherTest, CommandLinesUpTo124CharactersRun) {
  // "fight " is 6 characters, and 6 + 118 = 124; the added "b" makes 125, which ends the program.
  std::string arg(118, 'a');
  run("fight " + arg);  // 124 characters
  EXPECT_EQ(readText(path("arg.txt")), arg);
  expectFatal([&] { runCommand("fight " + arg + "b"); }, "Illegal function call");
}

TEST_F(LauncherTest, CopyMakesAByteForByteCopy) {
  // The 17 bytes include a NUL and 0x1A, the DOS end-of-file mark, so a copy that stops at either
  // one comes out short.
  std::string record = std::string("nam Hero\r\n\0\x1a tail", 17);
  writeFile(dir.path(), "SAVES/START.NFO", record);
  EXPECT_EQ(copy("copy saves\\start.nfo saves\\p1.nfo"), "        1 file(s) copied\n");
  EXPECT_EQ(readText(path("SAVES/p1.nfo")), record);
  writeFile(dir.path(), "SAVES/2.sav", "second");
  // The target exists as p1.nfo, so P1.NFO must replace its content and not create a second file.
  EXPECT_EQ(copy("COPY saves\\2.sav saves\\P1.NFO"), "        1 file(s) copied\n");
  EXPECT_EQ(readText(path("SAVES/p1.nfo")), "second");
  EXPECT_FALSE(fileExists(path("SAVES/P1.NFO")));
}

TEST_F(LauncherTest, CopyOfAMissingFileReportsAndChangesNothing) {
  writeFile(dir.path(), "saves/p1.nfo", "current");
  EXPECT_EQ(copy("copy saves\\none.sav saves\\p1.nfo"), "File not found - saves\\none.sav\n");
  // A source outside the game directory gets the same answer as a missing one.
  EXPECT_EQ(copy("copy ..\\secret saves\\p1.nfo"), "File not found - ..\\secret\n");
  EXPECT_EQ(readText(path("saves/p1.nfo")), "current");
  EXPECT_NE(copy("copy saves\\p1.nfo nofolder\\x"), "        1 file(s) copied\n");
  EXPECT_FALSE(fileExists(path("nofolder")));
}

TEST_F(LauncherTest, ComspecGetsSlashCAndTheLineInTheGameDirectory) {
  TempDir elsewhere;
  writeProgram(elsewhere.path(), "shell",
               "printf '%s|%s|%s' \"$#\" \"$1\" \"$2\" > comspec.txt");
  // The shell lies in another folder, so finding comspec.txt in the game directory proves where it
  // ran. With COMSPEC set even a copy line goes to it, trailing blanks included.
  setenv("COMSPEC", (elsewhere / "shell").c_str(), 1);
  run("copy saves\\start.nfo saves\\p1.nfo");
  EXPECT_EQ(readText(path("comspec.txt")), "2|/C|copy saves\\start.nfo saves\\p1.nfo");
  run("villages ab;c  ");
  EXPECT_EQ(readText(path("comspec.txt")), "2|/C|villages ab;c  ");
}

TEST_F(LauncherTest, AComspecThatCannotStartIsAnIllegalFunctionCall) {
  // A set but empty value and a folder fail just like a path that does not exist.
  for (const std::string comspec : {"/nonexistent/COMMAND.COM", "", "/tmp"}) {
    setenv("COMSPEC", comspec.c_str(), 1);
    expectFatal([] { runCommand("stats"); }, "Illegal function call");
  }
}

TEST_F(LauncherTest, TheRunIsTracedFirst) {
  m.openTrace(path("trace.txt"));
  run("fight 1");
  m.openTrace(path("trace2.txt"));
  EXPECT_NE(readText(path("trace.txt")).find("exec \"fight 1\""), std::string::npos);
}

TEST_F(LauncherTest, RunProgramTellsAFailedStartFromAFailedProgram) {
  // Shells use status 127 for a command they cannot find; here the program did start, so the
  // result must still be true.
  writeProgram(dir.path(), "fails", "exit 127");
  // Executable, but its interpreter does not exist, so the start itself fails.
  writeFile(dir.path(), "badinterp", "#!/nonexistent/interpreter\n");
  chmod(path("badinterp").c_str(), 0755);
  EXPECT_TRUE(m.runProgram({.file = path("fails"), .directory = dir.path()}));
  EXPECT_FALSE(m.runProgram({.file = path("badinterp"), .directory = dir.path()}));
  EXPECT_FALSE(m.runProgram({.file = path("missing"), .directory = dir.path()}));
  EXPECT_FALSE(m.runProgram({.file = path("fight"), .directory = path("nofolder")}));
  EXPECT_FALSE(m.runProgram({.directory = dir.path()}));
  // A name alone is nothing for a host that starts processes: no search path.
  EXPECT_FALSE(m.runProgram({.name = "true", .directory = dir.path()}));
  EXPECT_FALSE(m.runProgram({.name = "fight", .directory = dir.path()}));
  EXPECT_FALSE(fileExists(path("arg.txt")));
}

}  // namespace
