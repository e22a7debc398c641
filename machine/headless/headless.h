// The headless machine: virtual time, no window, input from a script.
// The same script gives the same run on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/machine.h"

struct ScriptStep {
  enum Kind { type, hold, release, polls, passes, frames, dump, end } kind;
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // type: (ascii, scan) each
  uint8_t code = 0;                               // hold: make code
  uint64_t count = 0;                             // polls, passes, frames
  std::string name;                               // dump
  int line = 0;                                   // line in the script file
};

// Parses a script; on a bad line returns false with a message naming it.
bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

class HeadlessMachine : public Machine {
 public:
  // startClock: hundredths of a second since midnight at frame 0.
  HeadlessMachine(std::vector<ScriptStep> script, uint32_t startClock = 4320000,
                  uint64_t maxFrames = 1000000);

  uint32_t timeOfDay() override;
  void consoleWrite(std::string_view text) override;  // standard output
  bool consoleRedirected() override { return true; }

 protected:
  void onFrame() override;
  void onEmptyKeyPoll() override;
  void onPortRead() override;

 private:
  enum class Event { frame, emptyPoll, portRead };
  void runSteps(Event event);

  std::vector<ScriptStep> script_;
  std::size_t next_ = 0;
  bool stepStarted_ = false;
  uint64_t stepCount_ = 0;
  uint8_t lastHeld_ = 0;
  uint32_t startClock_;
  uint64_t maxFrames_;
};
