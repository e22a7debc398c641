// The entry of a standard program: attached to the game that started it, the
// program's one operation runs on the game's PC with its one argument.
#pragma once

#include <cstdio>
#include <string>

#include "hosts/attach.h"
#include "os/files/gamefiles.h"
#include "pc/machine.h"
#include "rt/state.h"

inline int siblingMain(int argc, char** argv, const char* name, void (*body)(const std::string&)) {
  if (!attachToGame()) {
    std::fprintf(stderr, "%s: one of the game's standard programs; the game starts it\n", name);
    return 2;
  }
  try {
    resetProgramState();
    setGameDirectory(".");
    body(argc > 1 ? argv[1] : "");
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return 0;
}
