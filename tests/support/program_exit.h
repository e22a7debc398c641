// The exit status a program part ends with, for tests of the end of a run.
#pragma once

#include "pc/machine.h"

// Runs f and returns the exit status it ended with, or -1 when it returned.
template <typename F>
int exitStatusOf(F f) {
  try {
    f();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return -1;
}
