// A bare machine for the graphics tests: fixed clock, console text kept,
// and the colour registers seen at the start of every frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/bare_machine.h"
#include "pc/machine.h"
#include "rt/state.h"

class GfxMachine : public BareMachine {
 public:
  bool recordFrames = false;
  std::vector<std::array<uint8_t, 768>> framePalettes;

 protected:
  void onFrame() override {
    if (recordFrames) framePalettes.push_back(dacRegisters());
  }
};

// Every graphics test starts on a fresh machine and a fresh program state.
class GfxTest : public testing::Test {
 protected:
  void SetUp() override {
    setMachine(&m);
    resetProgramState();
  }
  void TearDown() override { setMachine(nullptr); }

  uint8_t* screen() { return m.screen(); }
  uint8_t at(int x, int y) const { return m.screen()[y * screenWidth + x]; }
  // Runs f and expects it to end the program with the given message.
  template <class F>
  void expectFatal(F f, const std::string& message) {
    bool ended = false;
    try {
      f();
    } catch (const ProgramExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "expected \"" << message << "\"";
    EXPECT_NE(m.console.find(message), std::string::npos) << m.console;
  }

  GfxMachine m;
};
