// How a started program ended shows in the trace's detach, and in the
// details of the fatal error when it left no answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/bare_machine.h"
#include "os/files/gamefiles.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "tests/pc/pc_support.h"
#include "world/handoff.h"

namespace {

class DetailMachine : public BareMachine {
 public:
  std::string detail;
  void consoleDetail(std::string_view text) override { detail = text; }
};

// A game directory with the wire's misbehaving program as "fight" and a
// script that answers nothing as "blank", on a fresh PC with a trace.
struct Launch {
  TempDir dir;
  DetailMachine m;
  Launch() {
    setMachine(&m);
    resetProgramState();
    setGameDirectory(dir.path());
    m.openTrace(dir / "trace");
    std::filesystem::copy_file(std::string(RPG_PC_PROGRAMS) + "/misbehave", dir / "fight");
    writeProgram(dir.path(), "blank", ": > temp.loc\nexit 5");
    std::filesystem::create_directory(dir / "saves");  // a game folder, not a wrong one
  }
  ~Launch() { setMachine(nullptr); }
  // Reads the answer, which must end the game: the details, and the console
  // text it wrote.
  std::pair<std::string, std::string> failedRead() {
    std::size_t before = m.console.size();
    m.detail.clear();
    int status = -1;
    try {
      readHandOffItem();
    } catch (const ProgramExit& e) {
      status = e.status;
    }
    EXPECT_EQ(status, 1);
    return {m.detail, m.console.substr(before)};
  }
  std::string trace() {
    m.flushTrace();
    return readText(dir / "trace");
  }
};

class ProgramEnds : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("COMSPEC")) saved = v;
    unsetenv("COMSPEC");
  }
  void TearDown() override {
    if (saved) setenv("COMSPEC", saved->c_str(), 1);
  }
  std::optional<std::string> saved;
};

TEST_F(ProgramEnds, TheDetachAndAMissingAnswerSayHowTheProgramEnded) {
  struct Case {
    std::vector<std::string> lines;  // the command lines run
    std::string detach;              // its trace line, empty when none
    std::string end;                 // how the details say it ended, empty: not at all
  };
  const Case cases[] = {
      {{"fight fails"}, "1 detach status 3", "\"fight\" ended with status 3"},
      {{"fight crash"}, "1 detach signal 9", "\"fight\" was ended by signal 9 (Killed)"},
      {{"fight closes"}, "1 detach status 0", "\"fight\" ended with status 0"},
      // An empty answer, from a program that never attached.
      {{"blank"}, "", "\"blank\" ended with status 5"},
      // No program ran for the last line: an earlier one is not named.
      {{"fight fails", "nothing"}, "1 detach status 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    Launch r;
    for (const std::string& line : c.lines) runCommand(line);
    std::string traced = r.trace();
    if (c.detach.empty())
      EXPECT_EQ(traced.find("detach"), std::string::npos) << traced;
    else
      EXPECT_NE(traced.find("\n" + c.detach + "\n"), std::string::npos) << traced;

    auto [detail, console] = r.failedRead();
    // Read again, the answer's note is gone: the same failure without it.
    auto [plain, plainConsole] = r.failedRead();
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(detail, c.end.empty() ? plain : plain + "; " + c.end + " and left no answer");
    // The console line is the game's own, whatever the program did.
    EXPECT_EQ(console, plainConsole);
    // The report beside the PC and the trace's fatal event carry it too.
    EXPECT_NE(r.m.reports.find(detail + "\n"), std::string::npos) << r.m.reports;
    EXPECT_NE(r.trace().find(traceQuote(detail) + "\n"), std::string::npos) << r.trace();
  }
}

}  // namespace
