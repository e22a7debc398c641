// Programs linked into the game, as the browser page runs them: the game
// cannot tell them from programs it starts. The same script gives the same
// trace, the same dumps and the same files either way; a program's exit
// ends only it; the game's own world is as it was afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow/program.h"
#include "os/files/gamefiles.h"
#include "hosts/headless/headless.h"
#include "hosts/page/linked_programs.h"
#include "rt/launcher.h"
#include "rt/state.h"
#include "tests/support/gamedir.h"
#include "tests/web/linked_standard.h"

namespace fs = std::filesystem;

namespace {

const char* const toTheMap = "type Enter\ntype Enter\ntype n\n";

// The minimal game with every cell 31: a battle roll on each step.
void writeBattleLand(const std::string& dir) {
  writeMinimalGame(dir, 10, 10);
  Bytes map(8192);
  for (int k = 0; k < 4096; ++k) map[2 * k] = 31;
  writeFile(dir, "map/rpg.map", imageFile(map));
}

// The headless machine with programs linked in as the page's hosts have
// them, beside the processes it starts: a call without a program file runs
// the linked program of the command's name, as on the page.
class LinkingMachine : public HeadlessHost, public Machine {
 public:
  template <typename Script>
  LinkingMachine(LinkedPrograms programs, Script script)
      : HeadlessHost(std::move(script)), Machine(static_cast<Host&>(*this)), programs_(programs) {}
  bool runProgram(const ProgramCall& call) override {
    return call.file.empty() ? programs_.run(pc(), call) : HeadlessHost::runProgram(call);
  }

 private:
  LinkedPrograms programs_;
};

struct GameRun {
  int status = -1;
  std::string trace;
};

// The game headless on dir with the script file, its dumps in the folder
// dumps (its current directory), not in the game directory; with linked
// programs when there are.
GameRun play(const std::string& dir, const std::string& script, const std::string& dumps,
             std::optional<LinkedPrograms> linked = std::nullopt,
             const std::string& standard = {}) {
  fs::create_directories(dumps);
  auto reader = std::make_unique<ScriptReader>();
  std::string error;
  EXPECT_TRUE(reader->open(script, error)) << error;
  GameRun r;
  {
    InDirectory in(dumps);
    std::optional<HeadlessMachine> started;
    std::optional<LinkingMachine> linking;
    Machine& m = linked ? static_cast<Machine&>(linking.emplace(*linked, std::move(reader)))
                        : static_cast<Machine&>(started.emplace(std::move(reader)));
    m.openTrace(dumps + "/.trace");
    setGameDirectory(dir);
    testing::internal::CaptureStdout();
    r.status = runProgramOn(m, 2, standard);
    testing::internal::GetCapturedStdout();
  }
  r.trace = readText(dumps + "/.trace");
  return r;
}

// The game's files (programs aside), path -> contents.
std::vector<std::pair<std::string, Bytes>> dataFiles(const std::string& dir) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    if ((e.status().permissions() & fs::perms::owner_exec) != fs::perms::none) continue;
    files.emplace_back(fs::relative(e.path(), dir).string(), readFile(e.path().string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Both runs' dumps: the same names, the same bytes.
void expectSameDumps(const std::string& a, const std::string& b) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(a))
    if (e.path().extension() == ".screen") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_FALSE(names.empty());
  for (const auto& n : names) EXPECT_EQ(readFile(a + "/" + n), readFile(b + "/" + n)) << n;
  std::size_t inB = 0;
  for (const auto& e : fs::directory_iterator(b)) inB += e.path().extension() == ".screen";
  EXPECT_EQ(inB, names.size());
}

bool isProgram(const fs::directory_entry& e) {
  return e.is_regular_file() && (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
}

void copyGame(const std::string& from, const std::string& to, bool withPrograms) {
  fs::copy(from, to, fs::copy_options::recursive);
  if (withPrograms) return;
  for (const auto& e : fs::directory_iterator(to))
    if (isProgram(e)) fs::remove(e.path());
}

// A folder of standard programs: the build's, and the demo's own programs
// where its folder still carries them.
std::string standardFolder(const std::string& to) {
  fs::create_directories(to);
  for (const std::string& from : {std::string(RPG_BUILD_DIR) + "/programs",
                                 std::string(RPG_BUILD_DIR) + "/demo-game"})
    if (fs::is_directory(from))
      for (const auto& e : fs::directory_iterator(from))
        if (isProgram(e))
          fs::copy_file(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::skip_existing);
  return to;
}

TEST(LinkedPrograms, TheDemoTourGoesAsWithStartedPrograms) {
  TempDir t;
  const std::string demo = std::string(RPG_BUILD_DIR) + "/demo-game";
  ASSERT_TRUE(fs::is_directory(demo)) << "the demo-game target builds it";
  const std::string script = std::string(RPG_SOURCE_DIR) + "/demo/tour.script";
  // Both data-only: the started programs are the standard ones of a folder.
  copyGame(demo, t / "started", false);
  copyGame(demo, t / "linked", false);

  GameRun started = play(t / "started", script, t / "started-dumps", std::nullopt,
                         standardFolder(t / "standard"));
  GameRun linked = play(t / "linked", script, t / "linked-dumps", standardPrograms);
  ASSERT_EQ(started.status, 0);
  EXPECT_EQ(linked.status, 0);
  EXPECT_NE(started.trace.find("program \"fight\" standard\n"), std::string::npos);
  EXPECT_NE(started.trace.find("attach \"fight\""), std::string::npos);
  EXPECT_EQ(linked.trace, started.trace);
  expectSameDumps(t / "started-dumps", t / "linked-dumps");
  // The saves, the player record and the hand-off file alike; and no dump
  // landed in the game directory, where the programs ran.
  EXPECT_EQ(dataFiles(t / "linked"), dataFiles(t / "started"));
}

TEST(LinkedPrograms, TheCExampleBattlesAsWhenStarted) {
  TempDir t;
  const std::string script = t / "battle.script";
  writeFile(t.path(), "battle.script",
            std::string(toTheMap) + "hold Right\nframes 330\ndump mid\nframes 60\ndump after\n" +
                "type Esc\nframes 200\ndump title\nend\n");
  // The example started as a standard program, from a folder of its own.
  writeBattleLand(t / "land");
  copyGame(t / "land", t / "started", false);
  copyGame(t / "land", t / "linked", false);
  fs::create_directories(t / "standard");
  fs::copy_file(RPG_PICTURE, t / "standard/fight");
  GameRun started = play(t / "started", script, t / "started-dumps", std::nullopt, t / "standard");
  // The example by another name than the command's, in other letter case.
  const LinkedProgram fight[] = {{"FIGHT", cPrograms[0].main}};
  GameRun linked = play(t / "linked", script, t / "linked-dumps", fight);
  ASSERT_EQ(started.status, 0);
  EXPECT_NE(started.trace.find("program \"fight\" standard\n"), std::string::npos);
  EXPECT_NE(started.trace.find("attach \"fight\""), std::string::npos);
  EXPECT_EQ(linked.trace, started.trace);
  expectSameDumps(t / "started-dumps", t / "linked-dumps");
  EXPECT_EQ(readText(t / "linked/temp.loc"), "Quit\r\n");
}

// A game on the headless machine, in a state of its own, that runs the
// linked programs of cPrograms.
class Exiting : public testing::Test {
 protected:
  void SetUp() override {
    writeMinimalGame(t.path());
    fs::create_directories(t / "here");
  }
  // Runs "exiting HOW" with the script's steps; the exit status, or the
  // game's end as -1 - status.
  int run(const std::string& how, const std::string& script) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(parseScript(script, steps, error)) << error;
    InDirectory in(t / "here");
    HeadlessMachine m(std::move(steps));
    setMachine(&m);
    m.openTrace(t / "trace");
    setGameDirectory(t.path());
    resetProgramState();
    state.playerX = 17;
    state.linkRecord = "village3    ";
    int status;
    try {
      status = runLinkedProgram(*LinkedPrograms(cPrograms).find("Exiting"), {"exiting", how},
                                "exiting");
    } catch (const ProgramExit& e) {
      status = -1 - e.status;
    }
    // The game's world as it was.
    EXPECT_EQ(&machine(), static_cast<Machine*>(&m));
    EXPECT_EQ(state.playerX, 17);
    EXPECT_EQ(state.linkRecord, "village3    ");
    EXPECT_EQ(gameDirectory(), t.path());
    EXPECT_EQ(fs::current_path(), fs::path(t / "here"));
    m.closeTrace();
    resetProgramState();
    setMachine(nullptr);
    return status;
  }
  TempDir t;
};

TEST_F(Exiting, ExitEndsTheProgramOnlyAndRunsItsAtexitFunctions) {
  EXPECT_EQ(run("exit", "frames 100\n"), 3);
  EXPECT_EQ(readText(t / "temp.loc"), "Bye\r\n");
  std::string trace = readText(t / "trace");
  EXPECT_NE(trace.find("0 attach \"exiting\"\n1 detach status 3\n"), std::string::npos) << trace;
}

TEST_F(Exiting, ReturningFromMainRunsThemToo) {
  EXPECT_EQ(run("return", "frames 100\n"), 4);
  EXPECT_EQ(readText(t / "temp.loc"), "Bye\r\n");
}

TEST_F(Exiting, TheGamesEndWhileItPollsEndsTheGameAndLeavesTheProgram) {
  EXPECT_EQ(run("poll", "polls 3\n"), -1 - 0);
  // Left as a killed program is: no atexit functions, no detach.
  EXPECT_FALSE(fileExists(t / "temp.loc"));
  std::string trace = readText(t / "trace");
  EXPECT_NE(trace.find("attach \"exiting\""), std::string::npos);
  EXPECT_EQ(trace.find("detach"), std::string::npos) << trace;
}

TEST(LinkedLauncher, AProgramFileOfTheGameComesFirst) {
  TempDir t;
  writeMinimalGame(t.path());
  writeProgram(t.path(), "exiting", "printf 'File\\r\\n' > temp.loc\n");
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(parseScript("frames 100\n", steps, error));
  LinkingMachine m(cPrograms, std::move(steps));
  setMachine(&m);
  setGameDirectory(t.path());
  resetProgramState();
  runCommand("exiting exit");
  EXPECT_EQ(readText(t / "temp.loc"), "File\r\n");
  fs::remove(t / "exiting");
  runCommand("EXITING exit");
  EXPECT_EQ(readText(t / "temp.loc"), "Bye\r\n");
  resetProgramState();
  setMachine(nullptr);
}

// The launcher hands over a command without a program file by its name
// only: the host finds its linked program, and the end is noted as a
// started program's. A name it has not, or a call with a file, runs nothing.
TEST(LinkedLauncher, ANameWithoutAFileRunsTheHostsLinkedProgram) {
  TempDir t;
  writeMinimalGame(t.path());
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(parseScript("frames 100\n", steps, error));
  LinkingMachine m(cPrograms, std::move(steps));
  setMachine(&m);
  setGameDirectory(t.path());
  resetProgramState();
  testing::internal::CaptureStderr();
  runCommand("EXITING exit");
  EXPECT_EQ(readText(t / "temp.loc"), "Bye\r\n");
  EXPECT_EQ(state.lastProgramEnd, "\"EXITING\" ended with status 3");
  fs::remove(t / "temp.loc");
  runCommand("exit exit");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad command or file name\n");
  EXPECT_EQ(state.lastProgramEnd, "");
  EXPECT_FALSE(LinkedPrograms(cPrograms).run(m, {.file = "/bin/true", .name = "exiting"}));
  EXPECT_FALSE(fileExists(t / "temp.loc"));
  resetProgramState();
  setMachine(nullptr);
}

}  // namespace
