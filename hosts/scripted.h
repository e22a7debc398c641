// The scripted run: virtual time, no window, input from a script. The same
// script gives the same run on every machine. Shared by the headless host
// and the page's script runner, which differ in how a program runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/input/script.h"
#include "pc/host.h"
#include "pc/machine.h"

// Virtual time: the clock is the start plus the frames played; the
// script's steps run at the PC's frames, empty key polls and port reads.
// runProgram is the deriving host's.
class ScriptedHost : public Host {
 public:
  // startClock: hundredths of a second since midnight at frame 0.
  ScriptedHost(std::vector<ScriptStep> script, uint32_t startClock = 4320000,
               uint64_t maxFrames = 1000000);
  // The steps come from the reader as the run needs them.
  ScriptedHost(std::unique_ptr<ScriptReader> script, uint32_t startClock = 4320000,
               uint64_t maxFrames = 1000000);

  uint32_t timeOfDay() override;
  void consoleWrite(std::string_view text) override;  // standard output
  bool consoleRedirected() override { return true; }

  void onFrame() override;
  void onEmptyKeyPoll() override;
  void onPortRead() override;
  // While a started program asks nothing, only the wall clock's limit runs.
  void onChildIdle() override { endIfOverTime(); }

  // Ends the run with status 3 once this many seconds of real time have
  // passed since started (0: no limit), as --max-frames does in frames;
  // a program then running is ended as a closed window ends it, and the
  // wait for the script's next line ends then too.
  void setMaxSeconds(uint64_t seconds,
                     std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());
  // The message of a run ended by it.
  static std::string overTimeMessage(uint64_t seconds);

 private:
  void endIfOverTime();
  // A dump over the script's own file or the trace is a bad script:
  // status 2, before anything of it is written.
  void refuseDumpOverInputs(const ScriptStep& step);
  enum class Event { frame, emptyPoll, portRead };
  void runSteps(Event event);
  bool haveStep();  // the current step, loaded when there is none yet

  std::vector<ScriptStep> script_;
  std::size_t next_ = 0;
  std::unique_ptr<ScriptReader> reader_;
  std::optional<ScriptStep> current_;
  bool stepStarted_ = false;
  uint64_t stepCount_ = 0;
  uint8_t lastHeld_ = 0;
  uint32_t startClock_;
  uint64_t maxFrames_;
  uint64_t maxSeconds_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};
