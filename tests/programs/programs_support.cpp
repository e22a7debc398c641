/*
 * Gives each test a fresh game directory and runs a program's body inside it on a headless machine
 * fed from a key script. SetUp must come first, since it fills the directory and makes it the
 * game's; a test then writes its record, calls run and reads back the files the program left. The
 * program state is reset around each run, so nothing open or noted carries over into the next.
 */
#include "tests/programs/programs_support.h"

#include <filesystem>

#include "os/files/gamefiles.h"
#include "hosts/headless/headless.h"
#include "pc/machine.h"
#include "rt/state.h"

namespace {
// Frames a run may take before a test counts its program as stuck.
constexpr uint64_t runFrames = 100000;
}  // namespace

void SiblingTest::SetUp() {
  resetProgramState();
  writeMinimalGame(dir.path());
  // The demo's description: its foes, villages and scenes.
  for (const char* file : descriptionFiles) {
    std::filesystem::path demo = std::filesystem::path(RPG_SOURCE_DIR) / "demo/game" / file;
    if (std::filesystem::exists(demo)) std::filesystem::copy_file(demo, dir / file);
  }
  setGameDirectory(dir.path());
}

void SiblingTest::writeDescription(const std::string& file, const std::string& text) {
  writeFile(dir.path(), file, text);
}

void SiblingTest::TearDown() { resetProgramState(); }

void SiblingTest::writeRecord(const std::vector<std::string>& lines) {
  writeFile(dir.path(), "saves/p1.nfo", crlfLines(lines));
}

std::vector<std::string> SiblingTest::record(const std::string& rel) {
  return crlfSplit(readText(dir / rel));
}

bool SiblingTest::run(const std::string& script, const std::function<void()>& body) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The newline in front ends a script whose last line has none, such as "type Enter"; the frames
  // step keeps the machine going after the last key.
  if (!parseScript(script + "\nframes " + std::to_string(runFrames) + "\n", steps, error)) {
    ADD_FAILURE() << "bad script: " << error;
    return false;
  }
  HeadlessMachine m(std::move(steps), 4320000, runFrames + 10);
  m.setGraphicsMode();
  setMachine(&m);
  bool returned = true;
  testing::internal::CaptureStdout();
  try {
    body();
  } catch (const ProgramExit&) {
    // The program ended itself instead of returning, by a fatal error for example; tests can
    // expect this as well.
    returned = false;
  }
  testing::internal::GetCapturedStdout();
  frames = m.frame();
  resetProgramState();
  // The machine lives only in this call, so the global pointer must not outlast it.
  setMachine(nullptr);
  return returned;
}

std::vector<std::string> SiblingTest::sampleRecord(int level, int hp, int hpMax, int mp, int mpMax) {
  std::vector<std::string> l = playerRecord("Wren", level, hp, hpMax, mp, mpMax, 3, 0, 1, 1, 24, 30);
  l[0] += "  ";             // blanks after the name
  l[2] += " ; hit points";  // text after the value's columns
  // A tab in front and blanks behind, on a line the programs should carry over untouched.
  l[6] = "\tstr = 5  ";
  l[13] = "";
  return l;
}
