// A host with nothing attached: a clock that stands still unless it is
// set, console text and reports kept in memory (nothing printed), no key
// wait. For tests, benchmarks, fuzzing and the tools, where no window and
// no script are wanted.
#pragma once

#include <string>
#include <string_view>

#include "pc/host.h"
#include "pc/machine.h"
#include "hosts/launch.h"

class BareHost : public Host {
 public:
  uint32_t clock = 4320000;  // hundredths since midnight: noon
  std::string console;       // what the program wrote to the console
  std::string reports;       // the lines it reported, each with its line end
  bool keepConsole = true;   // off for runs that repeat millions of times

  uint32_t timeOfDay() override { return clock; }
  void consoleWrite(std::string_view text) override {
    if (keepConsole) console.append(text);
  }
  bool consoleRedirected() override { return true; }
  void report(std::string_view line) override {
    if (!keepConsole) return;
    reports.append(line);
    reports += '\n';
  }
  bool runProgram(const ProgramCall& call) override { return launchProgram(pc(), call); }
};

// The PC on a bare host, in one object; a test's own host derives from it
// and overrides the host's hooks.
class BareMachine : public BareHost, public Machine {
 public:
  BareMachine() : Machine(static_cast<Host&>(*this)) {}
};
