// The headless machine: virtual time, no window, input from a script.
// The same script gives the same run on every machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/fd.h"
#include "machine/host.h"
#include "machine/machine.h"

struct ScriptStep {
  enum Kind { type, hold, release, polls, passes, frames, dump, end } kind;
  std::vector<std::pair<uint8_t, uint8_t>> keys;  // type: (ascii, scan) each
  uint8_t code = 0;                               // hold: make code
  uint64_t count = 0;                             // polls, passes, frames
  std::string name;                               // dump
  int line = 0;                                   // line in the script file
};

// The longest script line, in bytes before its line end.
constexpr std::size_t maxScriptLine = 4096;

// One line of a script: a step, nothing (blank or comment), or a bad line
// (false, with a message naming line lineNo).
bool parseScriptLine(const std::string& line, int lineNo, std::optional<ScriptStep>& step,
                     std::string& error);

// A script key name ("Enter", "Up", "y") as (character code, scan code);
// false when it names no key.
bool parseKeyName(const std::string& word, uint8_t& ascii, uint8_t& scan);

// Parses a script; on a bad line returns false with a message naming it.
bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// A script file read a line at a time, when the run needs its next step: a
// pipe or a terminal works as well as a file, and memory stays bounded
// whatever the input. A regular file is checked whole first, so that a bad
// line ends the run before it begins.
class ScriptReader {
 public:
  ScriptReader() = default;
  ScriptReader(const ScriptReader&) = delete;
  ScriptReader& operator=(const ScriptReader&) = delete;

  // False with a message (which names the file) when it cannot be read or
  // a regular file has a bad line.
  bool open(const std::string& path, std::string& error);

  enum class Next { step, end, bad, stopped };
  // The next step; end after the last; bad with a message naming the file
  // and the line; stopped when a stop signal came while waiting for input.
  Next next(ScriptStep& step, std::string& error);

 private:
  enum class Line { line, end, tooLong, failed, stopped };
  Line readLine(std::string& line);
  bool fill();  // more bytes into the buffer; false at the end or a failure

  std::string path_;
  UniqueFd fd_;
  bool stream_ = false;  // not a regular file: wait for input with poll
  char buffer_[4096];
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false, stopped_ = false;
  int readError_ = 0;
  int lineNo_ = 0;
};

// Virtual time: the clock is the start plus the frames played; the
// script's steps run at the PC's frames, empty key polls and port reads.
class HeadlessHost : public Host {
 public:
  // startClock: hundredths of a second since midnight at frame 0.
  HeadlessHost(std::vector<ScriptStep> script, uint32_t startClock = 4320000,
               uint64_t maxFrames = 1000000);
  // The steps come from the reader as the run needs them.
  HeadlessHost(std::unique_ptr<ScriptReader> script, uint32_t startClock = 4320000,
               uint64_t maxFrames = 1000000);

  uint32_t timeOfDay() override;
  void consoleWrite(std::string_view text) override;  // standard output
  bool consoleRedirected() override { return true; }
  bool runProgram(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::string& name) override;

  void onFrame() override;
  void onEmptyKeyPoll() override;
  void onPortRead() override;
  // While a started program asks nothing, only the wall clock's limit runs.
  void onChildIdle() override { endIfOverTime(); }

  // Ends the run with status 3 once this many seconds of real time have
  // passed since the call (0: no limit), as --max-frames does in frames;
  // a program then running is ended as a closed window ends it.
  void setMaxSeconds(uint64_t seconds);

 private:
  void endIfOverTime();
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
  uint64_t deadlineMs_ = 0;  // monotonic
};

// The PC on the headless host, in one object.
class HeadlessMachine : public HeadlessHost, public Machine {
 public:
  HeadlessMachine(std::vector<ScriptStep> script, uint32_t startClock = 4320000,
                  uint64_t maxFrames = 1000000)
      : HeadlessHost(std::move(script), startClock, maxFrames), Machine(static_cast<Host&>(*this)) {}
  HeadlessMachine(std::unique_ptr<ScriptReader> script, uint32_t startClock = 4320000,
                  uint64_t maxFrames = 1000000)
      : HeadlessHost(std::move(script), startClock, maxFrames), Machine(static_cast<Host&>(*this)) {}
};
