// Recording a host's keys as a script: the replay gives the program the
// same keys at the same events, so its trace and its screens are the same.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/program.h"
#include "hosts/bare_machine.h"
#include "os/files/gamefiles.h"
#include "hosts/input/script.h"
#include "hosts/input/hostkeys.h"
#include "hosts/input/recorder.h"
#include "tests/support/gamedir.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t noon = 4320000;

// What a user does at a frame: a key down or up, a screenshot, closing.
struct HostAction {
  uint64_t frame;
  enum Kind { press, release, shot, close } kind;
  uint8_t code = 0, ascii = 0;
  std::string name = {};
};

HostAction down(uint64_t f, uint8_t code, uint8_t ascii) { return {f, HostAction::press, code, ascii}; }
HostAction up(uint64_t f, uint8_t code) { return {f, HostAction::release, code, 0}; }

// A machine whose host presses keys at given frames, as a window's user
// would, through HostKeys with the recorder on; its clock runs on frames,
// as the window's does while recording.
class HostMachine : public BareMachine {
 public:
  HostMachine(std::vector<HostAction> actions, ScriptRecorder& recorder)
      : actions_(std::move(actions)), recorder_(recorder) {
    keys_.record(&recorder_);
  }
  uint32_t timeOfDay() override { return static_cast<uint32_t>((noon + frame() * 100 / 70) % 8640000); }
  void consoleWrite(std::string_view) override {}

 protected:
  void onFrame() override {
    keys_.frameStarted();
    for (; next_ < actions_.size() && actions_[next_].frame <= frame(); ++next_) {
      const HostAction& a = actions_[next_];
      switch (a.kind) {
        case HostAction::press: keys_.press(a.code, a.ascii); break;
        case HostAction::release: keys_.release(a.code); break;
        case HostAction::shot:
          ASSERT_TRUE(dumpScreen(a.name));
          recorder_.dumped(a.name);
          break;
        case HostAction::close:
          recorder_.windowClosed();
          exitProcess(0);
      }
    }
    if (frame() > 20000) exitProcess(3);
  }
  void onEmptyKeyPoll() override { keys_.emptyPoll(*this); }
  void onPortRead() override { keys_.portRead(*this); }
  void onKeyboardFlushed() override { keys_.flushed(); }

 private:
  std::vector<HostAction> actions_;
  std::size_t next_ = 0;
  ScriptRecorder& recorder_;
  HostKeys keys_;
};

struct Recorded {
  int status = -1;
  std::string trace, script;
};

// Plays the actions on a fresh minimal game in dir, recording.
Recorded record(const std::string& dir, const std::vector<HostAction>& actions) {
  writeMinimalGame(dir);
  Recorded r;
  InDirectory cwd(dir);
  {
    ScriptRecorder recorder;
    std::string error;
    EXPECT_TRUE(recorder.open(dir + "/session.script", {"a test session"}, error)) << error;
    HostMachine m(actions, recorder);
    m.openTrace(dir + "/.trace");
    setGameDirectory(dir);
    r.status = runProgramOn(m);
    if (recorder.isOpen()) recorder.programEnded();
    EXPECT_FALSE(recorder.failed());
  }
  r.trace = readText(dir + "/.trace");
  r.script = readText(dir + "/session.script");
  return r;
}

// A new game: Enter on the title and on New Game, n at the intro offer.
std::vector<HostAction> newGame() {
  return {down(100, 28, 13), up(104, 28), down(500, 28, 13), up(503, 28),
          down(700, 49, 'n'), up(702, 49)};
}

TEST(Recorder, AClosedWindowReplaysToTheSameTraceAndScreens) {
  std::vector<HostAction> a = newGame();
  // Right held, Up pressed on top, Right let go first; then F1, which a
  // script cannot name, and a shot and the close.
  for (HostAction h : {down(900, 77, 0xE0), down(940, 72, 0xE0), up(980, 77), up(1000, 72),
                       down(1020, 59, 0), up(1022, 59)})
    a.push_back(h);
  a.push_back({1100, HostAction::shot, 0, 0, "shot"});
  a.push_back({1150, HostAction::close});
  TempDir live, replay;
  Recorded r = record(live.path(), a);
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.script.find("# a test session\n"), std::string::npos) << r.script;
  EXPECT_NE(r.script.find("\nend\n"), std::string::npos) << r.script;
  EXPECT_NE(r.trace.find("\n1150 exit 0"), std::string::npos) << r.trace;
  // The walk went somewhere: the views after the start are traced.
  EXPECT_NE(r.trace.find(" view 11 "), std::string::npos) << r.trace;

  writeMinimalGame(replay.path());
  RunResult p = runHeadless(replay.path(), r.script, noon);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.trace, r.trace) << r.script;
  ScreenDump shown = readScreenDump(live / "shot.screen"), replayed = readScreenDump(replay / "shot.screen");
  ASSERT_TRUE(shown.ok && replayed.ok);
  EXPECT_EQ(shown.pixels, replayed.pixels);
  EXPECT_EQ(shown.dac, replayed.dac);
}

TEST(Recorder, AProgramThatEndsByItselfEndsTheReplayThere) {
  // Down to Quit, Enter: the title fades out and the program ends.
  TempDir live, replay;
  Recorded r = record(live.path(), {down(100, 80, 0xE0), up(101, 80), down(120, 28, 13), up(121, 28)});
  ASSERT_EQ(r.status, 0) << r.trace;
  writeMinimalGame(replay.path());
  RunResult p = runHeadless(replay.path(), r.script, noon);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.trace, r.trace) << r.script;
}

TEST(Recorder, KeysTypedWhileTheProgramDoesNotLookWaitForItsPoll) {
  // Enter pressed during the title's fade-in is the menu's first key.
  TempDir live, replay;
  Recorded r = record(live.path(), {down(5, 28, 13), up(6, 28), {400, HostAction::close}});
  EXPECT_NE(r.trace.find("64 key \"\\x0D\""), std::string::npos) << r.trace;
  writeMinimalGame(replay.path());
  EXPECT_EQ(runHeadless(replay.path(), r.script, noon).trace, r.trace) << r.script;
}

TEST(Recorder, NamesTheKeysAScriptCanType) {
  struct Case {
    uint8_t ascii, scan;
    const char* name;
  };
  const Case cases[] = {
      {13, 28, "Enter"}, {27, 1, "Esc"},  {0xE0, 72, "Up"}, {0, 80, "Down"},  {' ', 57, "Space"},
      {'n', 49, "n"},    {'N', 49, "N"},  {'8', 72, "8"},   {0, 59, ""},      {1, 30, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scriptKeyName(c.ascii, c.scan), c.name) << int(c.ascii) << " " << int(c.scan);
}

TEST(Recorder, ThePortShowsWhatAScriptCanHold) {
  ScriptRecorder r;
  EXPECT_EQ(r.portShown(77), 77);     // Right
  EXPECT_EQ(r.portShown(42), 0x80);   // Shift: nothing held yet
  r.portChanged(72);
  EXPECT_EQ(r.portShown(77 | 0x80), 72 | 0x80);  // a release shows the last held key's
  EXPECT_EQ(r.portShown(59), 72 | 0x80);         // F1 cannot be held
}

TEST(Recorder, ShellWordsQuotedOnlyWhenNeeded) {
  EXPECT_EQ(shellWord("/tmp/game-1/x.script"), "/tmp/game-1/x.script");
  EXPECT_EQ(shellWord(""), "''");
  EXPECT_EQ(shellWord("my game's dir"), "'my game'\\''s dir'");
}

}  // namespace

namespace {

// A recording that the disk cuts short, at every place in a line: the file
// keeps whole steps and then an end, so it replays; the failure names it.
TEST(Recorder, ACutShortRecordingKeepsWholeStepsAndAnEnd) {
  // Beyond the limit a write fails (instead of the signal ending us).
  struct sigaction ignore{}, oldAction{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &oldAction), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  for (rlim_t limit = 60; limit < 90; ++limit) {
    SCOPED_TRACE(limit);
    TempDir dir;
    const std::string path = dir / "s.script";
    ScriptRecorder r;
    std::string error;
    ASSERT_TRUE(r.open(path, {"head"}, error)) << error;
    rlimit small{limit, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (int i = 0; i < 20 && !r.failed(); ++i) {
      r.emptyPoll();
      r.emptyPoll();
      r.emptyPoll();
      r.typed({{'a', 30}, {13, 28}});
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_TRUE(r.failed());
    EXPECT_NE(r.failure().find("\"" + path + "\""), std::string::npos) << r.failure();
    const std::string text = readText(path);
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 4), "end\n") << text;
    std::vector<ScriptStep> steps;
    ASSERT_TRUE(parseScript(text, steps, error)) << error << "\n" << text;
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().kind, ScriptStep::end);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i)
      EXPECT_EQ(steps[i].kind, i % 2 == 0 ? ScriptStep::polls : ScriptStep::type) << text;
  }
  sigaction(SIGXFSZ, &oldAction, nullptr);
}

}  // namespace
