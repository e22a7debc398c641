/*
 * Holds the shared state and closes files before replacing it.
 */
#include "rt/state.h"

#include "rt/textfiles.h"

ProgramState state;

void resetProgramState() {
  closeAllFiles();
  state = ProgramState{};
}
