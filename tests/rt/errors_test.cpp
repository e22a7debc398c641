/*
 * Checks how a run ends: by a fatal error, by endProgram, or by a reset from outside. The test
 * machine collects the console text, the reports for the developer, the key waits and the returns
 * to text mode, while exitStatus runs a body and gives its exit code. The later tests look at
 * files still open at that moment: a normal end completes them, but a reset or a failed close
 * leaves the old file as it was.
 */
#include <filesystem>
#include <sys/resource.h>
#include <signal.h>

#include "rt/errors.h"
#include "rt/textfiles.h"
#include "rt/textops.h"
#include "tests/rt/rt_machine.h"

namespace {

TEST_F(RtTest, FatalErrorShowsTheLineWaitsForAKeyAndExitsWithOne) {
  // The wait for a key belongs to a console that somebody watches, so the test has to say that it
  // is not redirected.
  m.redirected = false;
  m.setGraphicsMode();
  FailureSite site;
  site.module = "TEST";
  // The high half is printed as the segment and the low half as the offset: 0001:002A. The module
  // name is filled up to eight characters.
  site.location = 0x0001002A;
  EXPECT_EQ(exitStatus([&] { fatalError(ErrorKind::fileNotFound, site); }), 1);
  EXPECT_EQ(m.console,
            "\r\nFile not found in module TEST     at address 0001:002A\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(m.keyWaits, 1);
  EXPECT_EQ(m.textModeRestores, 1);
  EXPECT_FALSE(m.inGraphicsMode());
}

// A file missing from a folder with none of a game's folders: the details
// on standard error and in the window name the folder taken and the options
// that name another; the console line stays the game's own.
TEST_F(RtTest, AFolderWithoutAGameIsNamedInTheDetails) {
  m.redirected = false;
  m.setGraphicsMode();
  EXPECT_EQ(exitStatus([] { openForReading("graphics\\kv.pic"); }), 1);
  std::string err = m.reports;
  // Built from the directory in use, as the temporary folder has another name in each run.
  std::string hint = "the game directory is \"" + gameDirectory() +
                     "\", which holds no game; --game-dir names another (rpg --list-games "
                     "lists those installed)";
  // The newlines on both sides make sure that the hint is a whole line of its own.
  EXPECT_NE(err.find("\nrpg: " + hint + "\n"), std::string::npos) << err;
  EXPECT_NE(m.detail.find(hint), std::string::npos) << m.detail;
  EXPECT_NE(m.detail.find("graphics\\kv.pic"), std::string::npos) << m.detail;
  EXPECT_EQ(m.console.find("game directory"), std::string::npos) << m.console;
}

TEST_F(RtTest, RedirectedConsoleHasNoKeyWait) {
  EXPECT_EQ(exitStatus([] { fatalError(ErrorKind::outOfMemory, {}); }), 1);
  EXPECT_EQ(m.console.find("Hit any key"), std::string::npos);
  EXPECT_EQ(m.keyWaits, 0);
  // Text mode comes back even where nobody is asked for a key.
  EXPECT_EQ(m.textModeRestores, 1);
}

TEST_F(RtTest, EveryKindHasItsMessage) {
  struct Case {
    ErrorKind kind;
    const char* text;
  };
  for (const auto& c : std::vector<Case>{
           {ErrorKind::fileNotFound, "File not found"},
           {ErrorKind::pathNotFound, "Path not found"},
           {ErrorKind::permissionDenied, "Permission denied"},
           {ErrorKind::pathFileAccessError, "Path/File access error"},
           {ErrorKind::tooManyFiles, "Too many files"},
           {ErrorKind::fileAlreadyOpen, "File already open"},
           {ErrorKind::inputPastEnd, "Input past end of file"},
           {ErrorKind::badFileMode, "Bad file mode"},
           {ErrorKind::diskFull, "Disk full"},
           {ErrorKind::badRecordNumber, "Bad record number"},
           {ErrorKind::outOfMemory, "Out of memory"},
           {ErrorKind::illegalFunctionCall, "Illegal function call"},
           {ErrorKind::overflow, "Overflow"}})
    EXPECT_STREQ(errorMessage(c.kind), c.text);
}

TEST_F(RtTest, AFileFailureNamesTheOperationFileAndReasonForTheDeveloper) {
  // Creates the saves folder, so only the file is missing and the directory has one of a game's
  // folders; the report is then the single line compared below, without the hint about the
  // directory.
  writeFile(dir.path(), "saves/1.sav", "x");
  m.openTrace(path("trace.txt"));
  EXPECT_EQ(exitStatus([] { openForReading("saves\\p1.nfo"); }), 1);
  std::string err = m.reports;
  m.openTrace(path("trace2.txt"));
  EXPECT_EQ(err,
            "rpg: File not found: openForReading \"saves\\p1.nfo\": No such file or directory\n");
  // Inside the trace's quoted text, quotes and backslashes are escaped once more.
  EXPECT_NE(readText(path("trace.txt"))
                .find("fatal \"File not found\" \"openForReading \\\"saves\\\\p1.nfo\\\": "
                      "No such file or directory\""),
            std::string::npos)
      << readText(path("trace.txt"));
  // rfind from position 0 tests for a beginning only; the address after it is left open.
  EXPECT_EQ(m.console.rfind("\r\nFile not found in module TEXTFILE at address ", 0), 0u);
}

// The file is never closed here, so its line can only reach the disk because endProgram closes
// what is open.
TEST_F(RtTest, EndProgramClosesFilesAndExitsWithZero) {
  FileHandle f = openForWriting("temp.loc");
  writeLine(f, "stats");
  EXPECT_EQ(exitStatus([] { endProgram(); }), 0);
  EXPECT_EQ(readText(path("temp.loc")), "stats\r\n");
  EXPECT_EQ(m.console, "");
  EXPECT_EQ(m.textModeRestores, 1);
}

// A reset gives a clean program: the run before it leaves no note on the
// next failure, and no open file; what it wrote to that file never
// replaces the old one.
TEST_F(RtTest, AResetLeavesNoNoteAndNoOpenFileOfTheRunBefore) {
  writeFile(dir.path(), "saves/p1.nfo", "old\r\n");
  // Still in scope when the later failure is reported, so it is the reset, not the end of the
  // note's life, that keeps its text out of the report.
  FailureNote note("the run before");
  FileHandle f = openForWriting("saves\\p1.nfo");
  writeLine(f, "new");
  resetProgramState();
  EXPECT_EQ(readText(path("saves/p1.nfo")), "old\r\n");
  // Counts the entries of the folder: one means that no half-written file was left beside the
  // record.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("saves")),
                          std::filesystem::directory_iterator()),
            1);
  f = openForReading("saves\\p1.nfo");
  EXPECT_EQ(readLine(f), "old");
  EXPECT_EQ(exitStatus([] { fatalError(ErrorKind::overflow, "TEST", 1, "add"); }), 1);
  EXPECT_EQ(m.reports, "rpg: Overflow: add\n");
}

// Makes the close fail while the program is already ending from another error. The console must
// show just the first failure, the reports both, and text mode is restored a single time.
TEST_F(RtTest, AFailureWhileClosingAfterAFailureEndsTheRunOnce) {
  writeFile(dir.path(), "saves/p1.nfo", "old\r\n");
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the size limit raises SIGXFSZ, which would kill the whole test process; ignored,
  // the write just fails.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  int status = exitStatus([&] {
    FileHandle f = openForWriting("saves\\p1.nfo");
    writeLine(f, std::string(300, 'x'));  // held until the close
    rlimit small = old;
    // Only the soft limit is lowered, so it can be raised again afterwards. The 300 letters and
    // their line end are well over 100 bytes.
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // Positions in a text start at 1, so 0 is an illegal call and starts the ending.
    substring("abc", 0, 1);
  });
  // The limit and the handler hold for the whole process; left in place, they would affect later
  // tests that write files.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  std::string err = m.reports;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(m.console.rfind("\r\nIllegal function call in module ", 0), 0u) << m.console;
  EXPECT_EQ(m.console.find("Disk full"), std::string::npos);
  EXPECT_NE(err.find("rpg: Illegal function call"), std::string::npos) << err;
  EXPECT_NE(err.find("rpg: Disk full: closeFile \"saves\\p1.nfo\""), std::string::npos) << err;
  EXPECT_EQ(m.textModeRestores, 1);
  EXPECT_EQ(readText(path("saves/p1.nfo")), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path("saves")),
                          std::filesystem::directory_iterator()),
            1);
}

}  // namespace
