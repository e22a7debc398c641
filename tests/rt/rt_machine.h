// A small machine for the run-time tests: a settable clock, the console
// kept as text, and counts of the key waits and text-mode restores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "hosts/bare_machine.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/state.h"
#include "rt/textfiles.h"
#include "tests/support/gamedir.h"

class RtMachine : public BareMachine {
 public:
  RtMachine() { clock = 0; }
  bool redirected = true;
  int keyWaits = 0;
  int textModeRestores = 0;
  std::string detail;  // what the window would show beside the console line

  bool consoleRedirected() override { return redirected; }
  void consoleDetail(std::string_view text) override { detail = text; }
  void waitForAnyKey() override { ++keyWaits; }
  void onTextMode() override { ++textModeRestores; }
};

// A clean program on a fresh game directory.
class RtTest : public testing::Test {
 protected:
  void SetUp() override {
    setMachine(&m);
    resetProgramState();
    setGameDirectory(dir.path());
  }
  void TearDown() override {
    try {
      closeAllFiles();
    } catch (const ProgramExit&) {
    }
    setMachine(nullptr);
  }

  // Runs f, which must end the program; gives the exit status (-1 if not).
  int exitStatus(const std::function<void()>& f) {
    try {
      f();
    } catch (const ProgramExit& e) {
      return e.status;
    }
    return -1;
  }

  // Runs f and checks that it ends the program with the message.
  void expectFatal(const std::function<void()>& f, const std::string& message) {
    std::size_t before = m.console.size();
    EXPECT_EQ(exitStatus(f), 1) << message;
    std::string shown = m.console.substr(before);
    EXPECT_EQ(shown.rfind("\r\n" + message + " in module ", 0), 0u)
        << "shown: " << testing::PrintToString(shown);
  }

  std::string path(const std::string& rel) const { return dir / rel; }

  TempDir dir;
  RtMachine m;
};
