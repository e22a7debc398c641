// A machine with nothing attached: a clock that stands still unless it is
// set, console text kept in memory, no key wait. For tests, benchmarks and
// fuzzing, where no window and no script are wanted.
#pragma once

#include <string>
#include <string_view>

#include "machine/machine.h"

class BareMachine : public Machine {
 public:
  uint32_t clock = 4320000;  // hundredths since midnight: noon
  std::string console;       // what the program wrote to the console
  bool keepConsole = true;   // off for runs that repeat millions of times

  uint32_t timeOfDay() override { return clock; }
  void consoleWrite(std::string_view text) override {
    if (keepConsole) console.append(text);
  }
  bool consoleRedirected() override { return true; }
};
